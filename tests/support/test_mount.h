// Test support: a file system of a given kind mounted for one test, where
// the superuser runs the tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace kavr_test {

// A file system that the superuser mounts at `folder` + `name` for a test:
// tmpfs, or ext4 on an image file beside it (through a loop device) that
// turns read-only at its first error. Unmounted when this goes; why_not()
// says why it could not be mounted.
class TestMount {
 public:
  TestMount(const std::string& folder, const std::string& kind, const std::string& name)
      : point_(folder + name + "/") {
    std::string command = "mount -t tmpfs -o size=16m,mode=0755 kavr-test '" + point_ + "'";
    if (kind == "ext4") {
      const std::string image = folder + name + ".img";
      command = "truncate -s 16M '" + image + "' && mkfs.ext4 -q -F '" + image +
                "' && mount -o loop,errors=remount-ro '" + image + "' '" + point_ + "'";
    }
    std::filesystem::create_directory(point_);
    if (::geteuid() != 0)
      why_not_ = "mounting " + kind + " needs the superuser";
    else if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
      why_not_ = kind + " cannot be mounted here" + (kind == "ext4" ? " (it needs mkfs.ext4 and a loop device)" : "");
    mounted_ = why_not_.empty();
    if (mounted_) {
      EXPECT_EQ(::chmod(point_.c_str(), 0755), 0);
    }
  }
  ~TestMount() {
    if (mounted_) {
      EXPECT_EQ(std::system(("umount '" + point_ + "'").c_str()), 0) << point_;
    }
  }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;
  const std::string& point() const { return point_; }
  const std::string& why_not() const { return why_not_; }
  // The ext4 mount meets an error, as of its disk, and turns read-only.
  bool turn_read_only() const {
    struct stat st {};
    if (::stat(point_.c_str(), &st) != 0) return false;
    std::error_code ec;
    const std::filesystem::path device = std::filesystem::read_symlink(
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)), ec);
    std::ofstream trigger("/sys/fs/ext4/" + device.filename().string() + "/trigger_fs_error");
    trigger << "a test turns it read-only\n" << std::flush;
    return !ec && trigger.good();
  }

 private:
  std::string point_;
  std::string why_not_;
  bool mounted_ = false;
};

}  // namespace kavr_test
