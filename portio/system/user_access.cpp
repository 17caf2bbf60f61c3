/*
 * Works out whether a user may open a device node, and which group would let them. The process's
 * ids come from system calls, while names and listed members come from the tree's /etc/passwd and
 * /etc/group. Comparing the two shows a membership that is recorded but not yet in force.
 */
#include "user_access.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "portio_internal/text.hpp"

namespace portio {
namespace {

// Empty fields are kept so that positions hold: "lp:x:7:" gives four fields, the last one empty.
// The views point into the line and are valid only as long as its text.
std::vector<std::string_view> Fields(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto end = line.find(separator);
    fields.push_back(line.substr(0, end));
    if (end == std::string_view::npos) {
      return fields;
    }
    line.remove_prefix(end + 1);
  }
}

// Gives the first entry that matches; once it is found, later lines are passed over. Lines with
// fewer than four fields or an unreadable group number are skipped. The entry holds copies,
// because the file's text is gone when this returns.
template <typename Match>
std::optional<GroupEntry> FindGroupWhere(const SystemTree& tree, Match match) {
  std::optional<GroupEntry> found;
  ForEachLine(tree.ReadText("/etc/group"), [&](std::string_view line) {
    const auto fields = Fields(line, ':');
    if (found || fields.size() < 4) {
      return;
    }
    GroupEntry entry;
    entry.name = fields[0];
    const auto gid = ParseUnsigned(fields[2]);
    if (!gid) {
      return;
    }
    entry.gid = static_cast<gid_t>(*gid);
    for (std::string_view member : Fields(fields[3], ',')) {
      if (!member.empty()) {
        entry.members.emplace_back(member);
      }
    }
    if (match(entry)) {
      found = std::move(entry);
    }
  });
  return found;
}

}  // namespace

bool UserIdentity::InGroup(gid_t group) const {
  // The list from getgroups need not include the effective group, so both are checked.
  return gid == group || std::find(groups.begin(), groups.end(), group) != groups.end();
}

UserIdentity ProcessUser(const SystemTree& tree) {
  UserIdentity user;
  user.uid = ::geteuid();
  user.gid = ::getegid();
  // With a size of 0 the call only tells how many groups there are; the second call fills the
  // list. If that one fails, the -1 becomes 0 and the list is left empty.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    user.groups.resize(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, user.groups.data());
    user.groups.resize(static_cast<std::size_t>(std::max(got, 0)));
  }
  // The name from the tree's /etc/passwd, read like /etc/group: no NSS, so
  // that a statically linked program can tell it too.
  const std::string uid = std::to_string(user.uid);
  ForEachLine(tree.ReadText("/etc/passwd"), [&](std::string_view line) {
    const auto fields = Fields(line, ':');
    if (user.name.empty() && fields.size() > 2 && fields[2] == uid) {
      user.name = fields[0];
    }
  });
  return user;
}

std::optional<GroupEntry> FindGroup(const SystemTree& tree, std::string_view name) {
  return FindGroupWhere(tree, [&](const GroupEntry& entry) { return entry.name == name; });
}

std::optional<GroupEntry> FindGroup(const SystemTree& tree, gid_t gid) {
  return FindGroupWhere(tree, [&](const GroupEntry& entry) { return entry.gid == gid; });
}

NodeAccess AccessOf(const SystemTree& tree, const std::string& node, const UserIdentity& user) {
  struct stat status {};
  if (::stat(tree.Path(node).c_str(), &status) != 0) {
    return NodeAccess::kMissing;
  }
  if (user.uid == 0) {
    return NodeAccess::kReadWrite;
  }
  // Just one set of bits counts: the owner's, else the group's, else everyone's. For a node of
  // root:lp with mode 0660, a member of lp needs 0060 and gets kReadWrite; a stranger needs 0006
  // and gets kDenied. An owner without the owner bits is denied even if others have access.
  mode_t wanted = S_IROTH | S_IWOTH;
  if (status.st_uid == user.uid) {
    wanted = S_IRUSR | S_IWUSR;
  } else if (user.InGroup(status.st_gid)) {
    wanted = S_IRGRP | S_IWGRP;
  }
  return (status.st_mode & wanted) == wanted ? NodeAccess::kReadWrite : NodeAccess::kDenied;
}

std::string GroupOfNode(const SystemTree& tree, const std::string& node) {
  struct stat status {};
  if (::stat(tree.Path(node).c_str(), &status) != 0) {
    return "";
  }
  const auto group = FindGroup(tree, status.st_gid);
  return group ? group->name : std::to_string(status.st_gid);
}

bool GroupPendingUntilLogin(const SystemTree& tree, const UserIdentity& user,
                            std::string_view group) {
  const auto entry = FindGroup(tree, group);
  // Nothing is pending for a group that does not exist, a user whose name is unknown, since
  // members are listed by name, or a group the process already has.
  if (!entry || user.name.empty() || user.InGroup(entry->gid)) {
    return false;
  }
  return std::find(entry->members.begin(), entry->members.end(), user.name) != entry->members.end();
}

}  // namespace portio
