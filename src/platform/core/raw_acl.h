// A file's access ACL as the system keeps it, read through the attribute
// calls: shared by the carrying of a file's identity onto a new file and by
// the judging of what another user may do with a file.
#pragma once

#include <sys/types.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>

namespace platform {

// The access ACL, as its raw attribute.
inline constexpr char kAccessAcl[] = "system.posix_acl_access";

// What an attribute call on `path` (links followed) gives, by `call` (with a
// buffer and its size, the size needed when the buffer is empty): 0, or the
// errno (ENODATA for an attribute the file has not).
template <typename Call>
int attribute_text(std::string& text, Call call) {
  for (;;) {
    text.clear();
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return errno;
    text.resize(static_cast<std::size_t>(size));
    const ssize_t got = call(text.data(), text.size());
    if (got >= 0) {
      text.resize(static_cast<std::size_t>(got));
      return 0;
    }
    // It grew between the two calls.
    if (errno != ERANGE) return errno;
  }
}

inline int read_attribute(const std::string& path, const char* name, std::string& value) {
  return attribute_text(value,
                        [&](char* buffer, std::size_t size) { return ::getxattr(path.c_str(), name, buffer, size); });
}

// An attribute call answered so because the file system has none.
inline bool no_attributes_here(int error) { return error == ENOTSUP || error == EOPNOTSUPP; }

// The raw access ACL (a 4-byte version, then entries of a 2-byte tag, 2-byte
// permissions and a 4-byte id, little-endian on every machine), entry by
// entry.
class RawAcl {
 public:
  static constexpr unsigned kOwner = 0x01, kNamedUser = 0x02, kOwningGroup = 0x04, kNamedGroup = 0x08, kMask = 0x10,
                            kOthers = 0x20;

  explicit RawAcl(std::string& raw) : raw_(raw) {}
  // Whether it holds a header and whole entries only.
  bool well_formed() const { return raw_.size() >= kHeader && (raw_.size() - kHeader) % kEntry == 0; }
  // The permissions of the first entry tagged `tag`, -1 where there is none.
  int get(unsigned tag) const {
    for (std::size_t at = kHeader; at + kEntry <= raw_.size(); at += kEntry)
      if (tag_at(at) == tag) return static_cast<unsigned char>(raw_[at + 2]);
    return -1;
  }
  // Calls `visit` with the tag, the permissions and the id of each entry.
  template <typename Visit>
  void each(Visit visit) const {
    for (std::size_t at = kHeader; at + kEntry <= raw_.size(); at += kEntry) {
      unsigned id = 0;
      for (std::size_t k = 4; k-- > 0;) id = id << 8 | static_cast<unsigned char>(raw_[at + 4 + k]);
      visit(tag_at(at), static_cast<unsigned char>(raw_[at + 2]) & 07u, id);
    }
  }
  void set(unsigned tag, unsigned permissions) {
    for (std::size_t at = kHeader; at + kEntry <= raw_.size(); at += kEntry)
      if (tag_at(at) == tag) {
        raw_[at + 2] = static_cast<char>(permissions & 07);
        raw_[at + 3] = 0;
      }
  }
  // The permissions of the owning group's class: the mask, or the owning
  // group's entry where there is no mask.
  unsigned group_class() const {
    const int mask = get(kMask);
    return static_cast<unsigned>(std::max(mask >= 0 ? mask : get(kOwningGroup), 0));
  }
  // The permission bits that a file with this ACL has.
  mode_t mode() const {
    return static_cast<mode_t>(std::max(get(kOwner), 0) << 6 | group_class() << 3 | std::max(get(kOthers), 0));
  }

 private:
  static constexpr std::size_t kHeader = 4, kEntry = 8;
  unsigned tag_at(std::size_t at) const {
    return static_cast<unsigned char>(raw_[at]) | static_cast<unsigned char>(raw_[at + 1]) << 8;
  }
  std::string& raw_;
};

}  // namespace platform
