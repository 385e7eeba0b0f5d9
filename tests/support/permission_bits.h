// Shared by the tests that need permission bits to apply, also when they run as root.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace test_support {

// Root reads and writes past permission bits through two capabilities. Taking them out of
// the effective set (they stay permitted, so they come back at the end of the scope) makes
// a root test see permission bits as any user does. Nothing to do for other users.
class permission_bits_apply {
  public:
    permission_bits_apply() {
        if (geteuid() != 0) return;
        header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        constexpr unsigned override_bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        reduced[0].effective &= ~override_bits;
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~permission_bits_apply() {
        if (dropped_) syscall(SYS_capset, &header_, saved_);
    }
    permission_bits_apply(const permission_bits_apply&) = delete;
    permission_bits_apply& operator=(const permission_bits_apply&) = delete;

  private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

} // namespace test_support
