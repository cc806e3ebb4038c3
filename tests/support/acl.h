// Test support: raw access ACLs as the attribute "system.posix_acl_access"
// holds them, and the value of an attribute of a file.
#pragma once

#include <sys/xattr.h>

#include <array>
#include <initializer_list>
#include <string>

namespace kavr_test {

// The tags, the permissions and the id "none" of ACL entries, as raw_acl
// takes them.
namespace acl {
constexpr unsigned kUserObject = 0x01, kUser = 0x02, kGroupObject = 0x04, kGroup = 0x08, kMask = 0x10, kOthers = 0x20;
constexpr unsigned kNoId = 0xffffffff, kReadWrite = 6, kRead = 4;
}  // namespace acl

// A raw access ACL, as the attribute holds it: a version, then each entry's
// tag, permissions and id, little-endian.
inline std::string raw_acl(std::initializer_list<std::array<unsigned, 3>> entries) {
  std::string acl;
  auto put = [&](unsigned value, int bytes) {
    for (int b = 0; b < bytes; ++b) acl += static_cast<char>((value >> (8 * b)) & 0xff);
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return acl;
}

// The value of an attribute of `path`, or "(none)".
inline std::string attribute_of(const std::string& path, const char* name) {
  char value[1024];
  const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

}  // namespace kavr_test
