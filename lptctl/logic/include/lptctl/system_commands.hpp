#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lptctl/invocation.hpp"
#include "portio/port.h"

// list and doctor: what the port library says about the system's ports,
// through its public API alone. Neither writes to a port or creates a file.
namespace lptctl {

// The ports the system has: one tab-separated line each (or one JSON array)
// on out, the library's notes on err. 0, or 1 when the output failed.
int RunList(bool json, std::FILE* out, std::FILE* err);

// Whether this user could drive the port of that name (as the command line
// gave it) through that way ("" for PORTIO_BACKEND): the library's checks,
// one line each, with the fix under a failure. 0 when the port can be
// driven, 1 when not or when the output failed. json: the same as one JSON
// object (ReportJson).
int RunDoctor(std::string_view port, std::string_view backend, bool claim, bool json,
              std::FILE* out, std::FILE* err);

// One port of the inventory, with the fields list prints.
struct ListedRow {
  std::string kind;  // "parport", "firmware", "unbound-card", "usb-printer", "sim"
  std::string name, base, node, access, modes, holder, drivers;
  int firmware = -1;  // 1, 0, or -1 where it cannot say
};
std::vector<ListedRow> RowsOf(const portio_inventory& inventory);
// "parport\tparport0\t0x378\t..." lines, "-" for an empty field.
std::string TsvText(const std::vector<ListedRow>& rows);
// [{"kind":"parport","name":"parport0",...}], null for an empty field.
std::string JsonText(const std::vector<ListedRow>& rows);
// "Puerto 0x378:", a line a check ("OK     ...", "FALLO  ...", "--     ..."
// for a check not made), "       Arreglo: ..." under a failure, the result.
std::string ReportText(std::string_view port, const portio_diagnosis& diagnosis);
// {"port":"0x378","usable":false,"way":null,"summary":"...","checks":[{"result":
// "passed"|"failed"|"skipped","text":"...","fix":"..."|null},...]}
std::string ReportJson(std::string_view port, const portio_diagnosis& diagnosis);

// For the command line as it is parsed now; these call the two above.
struct CommandOutput {
  int status = 0;
  std::string out;
  std::string err;
};
struct Machine {};
inline Machine MachineView() {
  return {};
}
CommandOutput RunList(const Invocation& invocation, Machine);
CommandOutput RunDoctor(const Invocation& invocation, Machine);

}  // namespace lptctl
