// Test support: file systems the superuser mounts for a test, each
// unmounted when its object goes. TestMount: tmpfs, or ext4 on an image file
// that turns read-only at its first error. FuseMount: NTFS through ntfs-3g on
// an image file, or exFAT through exfat-fuse on a loop device, mounted with
// allow_other, where every file shows the superuser as its owner and the
// mode 0777 whoever made it. why_not() says why one could not be mounted.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A check of the mount's own steps: a GoogleTest failure, unless the test
// program defines it otherwise (a window test records it through QTest).
#ifndef KAVR_MOUNT_CHECK
#include <gtest/gtest.h>
#define KAVR_MOUNT_CHECK(ok, what) EXPECT_TRUE(ok) << (what)
#endif

namespace kavr_test {

// The first line a shell command prints, "" when it fails.
inline std::string first_line_of(const std::string& command) {
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return {};
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, out) != nullptr;
  const int status = ::pclose(out);
  std::string text = got && status == 0 ? line : "";
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Fills the file system of the folder `folder` with the file "filler" until
// a write finds no room: whether one did (ENOSPC).
inline bool fill_up(const std::string& folder) {
  const int file = ::open((folder + "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) return false;
  static const std::vector<char> block(1 << 16, 'f');
  bool full = false;
  for (std::size_t size = block.size(); size > 0 && !full;) {
    const ssize_t put = ::write(file, block.data(), size);
    if (put >= 0) continue;
    if (errno != ENOSPC) break;
    // What is left of the last block of space, byte by byte at the end.
    if (size == 1) full = true;
    size = size > 4096 ? 4096 : 1;
  }
  ::close(file);
  return full;
}

// A file system that the superuser mounts at `folder` + `name` for a test:
// tmpfs of 16 MB, or ext4 on an image file beside it (through a loop
// device) that turns read-only at its first error.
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
      KAVR_MOUNT_CHECK(::chmod(point_.c_str(), 0755) == 0, point_);
    }
  }
  ~TestMount() {
    if (mounted_) {
      KAVR_MOUNT_CHECK(std::system(("umount '" + point_ + "'").c_str()) == 0, point_);
    }
  }
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;
  // With its final '/'.
  const std::string& point() const { return point_; }
  // Empty when mounted.
  const std::string& why_not() const { return why_not_; }
  // Mounted again read-only, as a user mounts a file system to be read
  // only: every call that would write, the test of access too, says so.
  bool remount_read_only() const {
    return std::system(("mount -o remount,ro '" + point_ + "' >/dev/null 2>&1").c_str()) == 0;
  }
  // The ext4 mount meets an error, as of its disk, and turns read-only
  // (writes fail, the test of access does not tell).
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

// A file system of the kind `kind` ("ntfs" or "exfat") made on an image file
// of 16 MB in `folder` and mounted there through FUSE by the superuser, for
// every user, with the mount's own `options` too where given ("dmask=0444",
// every folder 0333); unmounted, and its loop device let go, when this goes.
class FuseMount {
 public:
  FuseMount(const std::string& folder, const std::string& kind, const std::string& options = "")
      : point_(folder + kind + "/") {
    const std::string mount_options = "allow_other" + (options.empty() ? "" : "," + options);
    const std::string image = folder + kind + ".img";
    std::filesystem::create_directory(point_);
    if (std::system(("truncate -s 16M '" + image + "'").c_str()) != 0) {
      why_not_ = "no image file can be made";
      return;
    }
    std::string make = "mkntfs -F -q -f '" + image + "' >/dev/null 2>&1";
    std::string mount = "ntfs-3g -o " + mount_options + " '" + image + "' '" + point_ + "' 2>&1";
    if (kind == "exfat") {
      // exfat-fuse takes block devices only.
      loop_ = first_line_of("losetup -f --show '" + image + "' 2>/dev/null");
      if (loop_.empty()) {
        why_not_ = "no loop device can be had here for exFAT";
        return;
      }
      make = "mkfs.exfat '" + loop_ + "' >/dev/null 2>&1";
      mount = "mount.exfat-fuse -o " + mount_options + " '" + loop_ + "' '" + point_ + "' >/dev/null 2>&1";
    }
    if (std::system(make.c_str()) != 0 || std::system(mount.c_str()) != 0) {
      why_not_ = "the " + kind + " file system cannot be made or mounted (scripts/install-deps.sh installs its tools)";
      return;
    }
    mounted_ = true;
  }
  ~FuseMount() {
    if (mounted_ && std::system(("umount '" + point_ + "'").c_str()) != 0) {
      KAVR_MOUNT_CHECK(std::system(("umount -l '" + point_ + "'").c_str()) == 0, point_);
    }
    if (!loop_.empty()) {
      KAVR_MOUNT_CHECK(std::system(("losetup -d '" + loop_ + "'").c_str()) == 0, loop_);
    }
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  // With its final '/'.
  const std::string& point() const { return point_; }
  // Empty when mounted.
  const std::string& why_not() const { return why_not_; }

 private:
  std::string point_;
  std::string loop_;
  std::string why_not_;
  bool mounted_ = false;
};

}  // namespace kavr_test
