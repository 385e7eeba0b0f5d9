// Saving onto a disk that fails: a folder that takes no writes, a folder where a file
// should be, a file size limit, a full disk. A save that fails leaves every file it did
// not finish byte for byte as it was, leaves no temporary file behind, and the run goes on;
// once the fault is gone the next save writes everything.
#include "robustness_support.h"

#include <optional>

namespace {

using namespace robust;

enum class fault {
    tile_file_is_folder,
    map_file_is_folder,
    palette_file_is_folder,
    font_file_is_folder,
    parent_is_a_file,
    read_only_folder,
    size_limit,
    full_disk,
};

// Whether a fault can be had on this machine; the others always can.
bool read_only_folders_work() {
    std::filesystem::create_directory("probe");
    chmod("probe", 0555);
    bool ok;
    {
        permission_bits_apply perms;
        ok = !writable_now("probe");
    }
    chmod("probe", 0700);
    std::filesystem::remove("probe");
    return ok;
}

// The fault in force for as long as the object lives (or until lift()).
class fault_in_force {
  public:
    fault_in_force(fault f, rlim_t limit) : f_(f) {
        switch (f) {
        case fault::tile_file_is_folder: make_folder(tile_name); break;
        case fault::map_file_is_folder: make_folder(map_name); break;
        case fault::palette_file_is_folder: make_folder(palette_name); break;
        case fault::font_file_is_folder: make_folder(font_name); break;
        case fault::parent_is_a_file: write_file("blocker", {1}); break;
        case fault::read_only_folder:
            chmod(".", 0555);
            perms_.emplace();
            break;
        case fault::size_limit: limit_.emplace(limit); break;
        case fault::full_disk: fill_disk("filler"); break;
        }
    }
    ~fault_in_force() { lift(); }
    fault_in_force(const fault_in_force&) = delete;
    fault_in_force& operator=(const fault_in_force&) = delete;

    void lift() {
        perms_.reset();
        limit_.reset();
        if (f_ == fault::read_only_folder) chmod(".", 0700);
        if (folder_) std::filesystem::remove_all(*folder_);
        if (f_ == fault::full_disk) std::filesystem::remove("filler");
        if (f_ == fault::parent_is_a_file) std::filesystem::remove("blocker");
        folder_.reset();
    }

  private:
    void make_folder(const char* name) {
        std::filesystem::remove(name);
        std::filesystem::create_directory(name);
        folder_ = name;
    }
    fault f_;
    std::optional<permission_bits_apply> perms_;
    std::optional<file_size_limit> limit_;
    std::optional<std::string> folder_;
};

// Runs the test in a small RAM disk when the fault is a full disk.
class disk_for {
  public:
    explicit disk_for(fault f) {
        if (f != fault::full_disk) return;
        disk_.emplace("disk", 1 << 20);
        if (disk_->mounted()) std::filesystem::current_path("disk");
    }
    bool usable() const { return !disk_ || disk_->mounted(); }
    ~disk_for() {
        if (disk_ && disk_->mounted()) std::filesystem::current_path("..");
    }

  private:
    std::optional<small_disk> disk_;
};

// What the disk holds before a save: the old files. Memory holds a new document.
const bytes old_tiles = pattern(tile_set_bytes, 21), old_map = pattern(map_bytes, 22),
            old_palette = pattern(palette_bytes, 23, 63), old_font = pattern(font_bytes, 24);
const bytes new_tiles = pattern(tile_set_bytes, 31), new_map = pattern(map_bytes, 32),
            new_palette = pattern(palette_bytes, 33, 63), new_font = pattern(font_bytes, 34);

void write_old_files() {
    write_file(font_name, old_font);
    write_file(palette_name, old_palette);
    write_file(tile_name, old_tiles);
    write_file(map_name, old_map);
}

void put_new_document_in_memory() {
    set_tiles_in_memory(new_tiles);
    std::memcpy(map, new_map.data(), map_bytes);
    std::memcpy(palette, new_palette.data(), palette_bytes);
}

// `disk` with the named files holding the document as it is in memory now.
snapshot with_new(snapshot disk, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        const std::string name = n;
        if (name == tile_name) disk[name] = {false, tiles_in_memory()};
        if (name == map_name) disk[name] = {false, map_in_memory()};
        if (name == palette_name) disk[name] = {false, palette_in_memory()};
        if (name == font_name) disk[name] = {false, font_in_memory()};
    }
    return disk;
}

//------------------------------------------------------------------------------------
// The s key in a run of the editor
//------------------------------------------------------------------------------------
struct save_case {
    const char* name;
    fault f;
    rlim_t limit;
    // The files the failing save still replaced; every other file stays as it was.
    bool tiles_written, map_written, palette_written;
    const char* console;
};

// The three files are saved as one set: when any of them fails, none is replaced.
const save_case save_cases[] = {
    {"tile_file_is_a_folder", fault::tile_file_is_folder, 0, false, false, false, ""},
    {"map_file_is_a_folder", fault::map_file_is_folder, 0, false, false, false, ""},
    {"palette_file_is_a_folder", fault::palette_file_is_folder, 0, false, false, false,
     "Unable to open palette file for write."},
    {"read_only_folder", fault::read_only_folder, 0, false, false, false,
     "Unable to open palette file for write."},
    {"file_size_limit_0", fault::size_limit, 0, false, false, false, ""},
    {"file_size_limit_100", fault::size_limit, 100, false, false, false, ""},
    {"file_size_limit_767", fault::size_limit, 767, false, false, false, ""},
    {"file_size_limit_768", fault::size_limit, 768, false, false, false, ""},
    {"file_size_limit_65535", fault::size_limit, 65535, false, false, false, ""},
    // The boundary: a limit the largest file just fits is no fault at all.
    {"file_size_limit_65536", fault::size_limit, 65536, true, true, true, ""},
    {"full_disk", fault::full_disk, 0, false, false, false, ""},
};

// Each case starts from a fresh program in a fresh folder and must release every block
// exactly once.
template <typename Case> class FailingDisk : public ::testing::TestWithParam<Case> {
  protected:
    scratch_folder folder;
    void SetUp() override { fresh_process_state(); }
    void TearDown() override {
        EXPECT_TRUE(released_exactly_once());
        headless::reset();
    }
};

class SaveKey : public FailingDisk<save_case> {};

TEST_P(SaveKey, KeepsTheOldFilesWhereTheSaveFailedAndTheRunGoesOn) {
    const save_case c = GetParam();
    if (c.f == fault::read_only_folder && !read_only_folders_work())
        GTEST_SKIP() << "permission bits cannot be made to apply to this process";
    disk_for place(c.f);
    if (!place.usable()) GTEST_SKIP() << "no RAM disk can be mounted here";
    write_old_files();

    editor_script script;
    std::optional<fault_in_force> in_force;
    snapshot disk;
    int checks = 0;
    // The old files are loaded first, so that the save replaces files whose contents the run
    // knows. The first pass takes a cycling step (the clock record starts at zero), the
    // second has no clock time for one, so the palette the save writes is the one in memory
    // when it is checked.
    script.at(1, [&] { headless::key('l'); });
    script.at(2, [&] {
        put_new_document_in_memory();
        in_force.emplace(c.f, c.limit);
        disk = take_snapshot();
        headless::clear_console();
        headless::key('s');
    });
    script.at(3, [&] {
        snapshot expected = disk;
        if (c.tiles_written) expected = with_new(expected, {tile_name});
        if (c.map_written) expected = with_new(expected, {map_name});
        if (c.palette_written) expected = with_new(expected, {palette_name});
        const snapshot after = take_snapshot();
        EXPECT_EQ(after, expected) << differences(expected, after);
        EXPECT_EQ(headless::console(), c.console);
        ++checks;
        // The fault goes away; the user saves again.
        in_force.reset();
        headless::clear_console();
        headless::key('s');
    });
    script.at(4, [&] {
        snapshot expected;
        expected[font_name] = {false, old_font};
        expected = with_new(expected, {tile_name, map_name, palette_name});
        const snapshot after = take_snapshot();
        EXPECT_EQ(after, expected) << differences(expected, after);
        EXPECT_EQ(headless::console(), "");
        ++checks;
    });
    EXPECT_EQ(script.run(4), 0);
    EXPECT_EQ(checks, 2);
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveKey, ::testing::ValuesIn(save_cases),
                         [](const ::testing::TestParamInfo<save_case>& p) {
                             return std::string(p.param.name);
                         });

//------------------------------------------------------------------------------------
// The three writers called on their own
//------------------------------------------------------------------------------------
enum class writer { font, palette, tiles_and_map };

struct writer_case {
    writer w;
    fault f;
    rlim_t limit;
    const char* name;
};

const char* writer_label(writer w) {
    return w == writer::font ? "write_font" : w == writer::palette ? "write_palette" : "save";
}

std::vector<writer_case> writer_cases() {
    std::vector<writer_case> v;
    for (writer w : {writer::font, writer::palette, writer::tiles_and_map}) {
        const std::size_t size = w == writer::font      ? font_bytes
                                 : w == writer::palette ? palette_bytes
                                                        : tile_set_bytes;
        const fault folder_fault = w == writer::font      ? fault::font_file_is_folder
                                   : w == writer::palette ? fault::palette_file_is_folder
                                                          : fault::tile_file_is_folder;
        v.push_back({w, fault::parent_is_a_file, 0, "parent_is_a_file"});
        v.push_back({w, folder_fault, 0, "file_is_a_folder"});
        v.push_back({w, fault::read_only_folder, 0, "read_only_folder"});
        v.push_back({w, fault::size_limit, 0, "file_size_limit_0"});
        v.push_back({w, fault::size_limit, size - 1, "one_byte_over_the_size_limit"});
        v.push_back({w, fault::full_disk, 0, "full_disk"});
    }
    return v;
}

class Writer : public FailingDisk<writer_case> {};

TEST_P(Writer, FailsWithoutTouchingTheOldFileThenWritesOnceTheFaultIsGone) {
    const writer_case c = GetParam();
    if (c.f == fault::read_only_folder && !read_only_folders_work())
        GTEST_SKIP() << "permission bits cannot be made to apply to this process";
    disk_for place(c.f);
    if (!place.usable()) GTEST_SKIP() << "no RAM disk can be mounted here";
    write_old_files();
    ASSERT_EQ(allocate_memory(), 1);
    put_new_document_in_memory();
    set_font_in_memory(new_font);

    // With a file for a parent folder, the name itself is what fails.
    const bool by_name = c.f == fault::parent_is_a_file;
    const std::string font_base = by_name ? "blocker/fnt8-8" : font_file;
    const std::string palette_base = by_name ? "blocker/mode13h" : palette_file;
    const std::string tile_base = by_name ? "blocker/til16-16" : tile_file;
    auto call = [&](bool faulty) -> std::uint8_t {
        switch (c.w) {
        case writer::font: return write_font(faulty ? font_base.c_str() : font_file);
        case writer::palette: return write_palette(faulty ? palette_base.c_str() : palette_file);
        default: return save(faulty ? tile_base.c_str() : tile_file);
        }
    };

    {
        fault_in_force in_force(c.f, c.limit);
        const snapshot disk = take_snapshot();
        headless::clear_console();
        EXPECT_EQ(call(true), 0);
        const snapshot after = take_snapshot();
        EXPECT_EQ(after, disk) << differences(disk, after);
        // Only a file that cannot be created, or a folder in its place, has a message; a
        // failed write has none.
        const bool not_created = c.f == fault::parent_is_a_file || c.f == fault::read_only_folder ||
                                 c.f == fault::font_file_is_folder ||
                                 c.f == fault::palette_file_is_folder;
        std::string message;
        if (not_created && c.w == writer::font)
            message = "Unable to open " + font_base + ".fnt for write.\n";
        if (not_created && c.w == writer::palette)
            message = "Unable to open palette file for write.";
        EXPECT_EQ(headless::console(), message);
    }

    EXPECT_EQ(call(false), 1);
    snapshot expected;
    expected[font_name] = {false, old_font};
    expected[palette_name] = {false, old_palette};
    expected[tile_name] = {false, old_tiles};
    expected[map_name] = {false, old_map};
    if (c.w == writer::font) expected = with_new(expected, {font_name});
    if (c.w == writer::palette) expected = with_new(expected, {palette_name});
    if (c.w == writer::tiles_and_map) expected = with_new(expected, {tile_name, map_name});
    const snapshot after = take_snapshot();
    EXPECT_EQ(after, expected) << differences(expected, after);
    free_memory();
}

INSTANTIATE_TEST_SUITE_P(Faults, Writer, ::testing::ValuesIn(writer_cases()),
                         [](const ::testing::TestParamInfo<writer_case>& p) {
                             return std::string(writer_label(p.param.w)) + "_" + p.param.name;
                         });

} // namespace
