#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system_tree.hpp"

// Who may open a device node, and why not: the user's groups as the process
// has them now and as /etc/group lists them.
namespace portio {

struct UserIdentity {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;  // supplementary groups of the process
  std::string name;           // "ana"; empty when unknown
  bool InGroup(gid_t group) const;
};
// The process's effective user and groups; its name from /etc/passwd.
UserIdentity ProcessUser(const SystemTree& tree);

struct GroupEntry {
  std::string name;
  gid_t gid = 0;
  std::vector<std::string> members;
};
// A group of the tree's /etc/group, by name or by id.
std::optional<GroupEntry> FindGroup(const SystemTree& tree, std::string_view name);
std::optional<GroupEntry> FindGroup(const SystemTree& tree, gid_t gid);

enum class NodeAccess { kMissing, kReadWrite, kDenied };
// Whether the user may open the node for reading and writing, from its
// owner, group and mode (root may always).
NodeAccess AccessOf(const SystemTree& tree, const std::string& node, const UserIdentity& user);
// The group name of a node ("lp"), or its number when /etc/group has none.
std::string GroupOfNode(const SystemTree& tree, const std::string& node);

// The user is a member of the group in /etc/group but the process does not
// have it yet: the membership counts from the next login.
bool GroupPendingUntilLogin(const SystemTree& tree, const UserIdentity& user,
                            std::string_view group);

}  // namespace portio
