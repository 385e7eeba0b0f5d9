// Power cuts during a save set, on a real file system: a small ext4 on a loop device,
// mounted so that nothing reaches the device unless a sync sends it (a commit interval of
// ten minutes). The writer is stopped before each of its system calls in turn and the
// device is copied as it is at that moment: what a power cut there would leave. The copy is
// mounted (ext4 replays its journal, as after a real cut) and the next start's recovery run
// in it; it must hold the whole old set or the whole new one, nothing else, and once the
// save has returned, the new set without any recovery at all.
//
// Needs root, loop devices and ext4 (skipped otherwise).
#include "kit/datafile.h"
#include "kit/safe_write.h"
#include "kit/save_set.h"
#include "tests/support/files.h"
#include "tests/support/save_members.h"
#include "tests/support/syscall_stops.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using contents = std::map<std::string, bytes>;

const char* const files[] = {"til16-16.til", "map8-8.dat", "mode13h.pal"};

contents set_of(std::uint8_t fill) {
    return {{files[0], bytes(65536, fill)},
            {files[1], bytes(64, static_cast<std::uint8_t>(fill + 1))},
            {files[2], bytes(768, static_cast<std::uint8_t>(fill + 2))}};
}
const contents old_set = set_of('a'), new_set = set_of('n');

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        if (pclose(p) != 0) return "";
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// A file system image attached to a loop device and mounted at `at`.
class loop_mount {
  public:
    loop_mount(const std::string& image, const std::string& at, bool make) : at_(at) {
        if (make) {
            if (run("truncate -s 16M " + image + " && echo ok") != "ok") return;
        }
        device_ = run("losetup -f --show " + image);
        if (device_.empty()) return;
        if (make && run("mkfs.ext4 -q -F " + device_ + " && echo ok") != "ok") return;
        fs::create_directories(at);
        mounted_ = ::mount(device_.c_str(), at.c_str(), "ext4", 0, "commit=600") == 0;
    }
    ~loop_mount() {
        if (mounted_) ::umount(at_.c_str());
        if (!device_.empty()) run("losetup -d " + device_);
    }
    loop_mount(const loop_mount&) = delete;
    loop_mount& operator=(const loop_mount&) = delete;
    bool mounted() const { return mounted_; }

  private:
    std::string at_, device_;
    bool mounted_ = false;
};

void put(const std::string& dir, const contents& set) {
    for (const auto& [name, b] : set) test_support::write_file(dir + "/" + name, b);
}

contents folder_contents(const std::string& dir) {
    contents all;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "lost+found")
            all[e.path().filename().string()] = test_support::read_file(e.path());
    return all;
}

void save_new_set(const std::string& dir) {
    if (::chdir(dir.c_str()) != 0) return;
    safe_set_begin();
    for (const char* name : files) {
        safe_file f;
        const bytes& b = new_set.at(name);
        if (safe_open(f, name) && safe_write(f, b.data(), b.size())) safe_commit(f);
    }
    safe_set_commit(save_record_file, nullptr, nullptr);
}

void recover(const std::string& dir) {
    const fs::path back = fs::current_path();
    fs::current_path(dir);
    safe_set_recover(save_record_file, test_support::editor_save_member);
    for (const char* name : files) remove_safe_temporaries(name);
    remove_safe_temporaries(save_record_file);
    fs::current_path(back);
}

TEST(PowerCut, AtEverySystemCallOfASaveTheDiskHoldsTheWholeOldOrNewSet) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a loop device needs root";
    char pattern[] = "/tmp/power-cut-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string work = pattern, image = work + "/disk.img", copy = work + "/cut.img";
    const std::string live = work + "/live", after = work + "/after";
    {
        loop_mount disk(image, live, true);
        if (!disk.mounted()) {
            fs::remove_all(work);
            GTEST_SKIP() << "no loop device with ext4 can be mounted here";
        }
        auto old_on_disk = [&] {
            for (const auto& e : fs::directory_iterator(live))
                if (e.path().filename() != "lost+found") fs::remove_all(e.path());
            put(live, old_set);
            ::sync(); // the old set is on the device before the save begins
        };
        old_on_disk();
        const long total = test_support::run_until_syscall([&] { save_new_set(live); }, 0);
        ASSERT_GT(total, 20);

        int old_seen = 0, new_seen = 0, bad = 0;
        bool checked_last = false;
        for (long n = 1; n <= total; ++n) {
            old_on_disk();
            bool cut = false;
            test_support::run_until_syscall([&] { save_new_set(live); }, n,
                                            [&](pid_t) {
                                                cut = run("cp --sparse=always " + image + " " +
                                                          copy + " && echo ok") == "ok";
                                            });
            // A run can make fewer calls than the counted one (an instrumented allocator
            // maps memory when it likes): the save then ended before call n, and the cut
            // comes after it, as for the last call.
            if (!cut) cut = run("cp --sparse=always " + image + " " + copy + " && echo ok") == "ok";
            ASSERT_TRUE(cut) << "system call " << n;
            loop_mount restarted(copy, after, false);
            ASSERT_TRUE(restarted.mounted()) << "system call " << n;
            if (n == total) {
                // Cut right after the save returned (at the process's exit): the new set is
                // on the disk as it is, no recovery needed, and nothing else.
                EXPECT_TRUE(folder_contents(after) == new_set) << "the cut after the save";
                checked_last = true;
            }
            recover(after);
            const contents found = folder_contents(after);
            if (found == old_set)
                ++old_seen;
            else if (found == new_set)
                ++new_seen;
            else {
                ++bad;
                std::string names;
                for (const auto& [name, b] : found) names += " " + name;
                ADD_FAILURE() << "cut at system call " << n << ":" << names;
            }
        }
        EXPECT_TRUE(checked_last);
        EXPECT_EQ(bad, 0);
        EXPECT_GT(old_seen, 0);
        EXPECT_GT(new_seen, 0);
        std::printf("power cut: %ld moments, %d old set, %d new set, %d neither\n", total, old_seen,
                    new_seen, bad);
    }
    fs::remove_all(work);
}

} // namespace
