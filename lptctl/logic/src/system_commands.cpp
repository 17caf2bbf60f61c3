/*
 * Lists the ports and diagnoses one of them, as text or as JSON. RunList and RunDoctor get an
 * object from the portio library, turn it into complete strings and hand these to Finish, which
 * writes them and settles the exit status. Nothing is written before the whole text exists. The
 * overloads that take Machine run the same functions on memory streams and return what was
 * written.
 */
#include "lptctl/system_commands.hpp"

#include <cstdlib>
#include <memory>

#include "lptctl/messages.hpp"
#include "lptctl/translation.hpp"

namespace lptctl {
namespace {

constexpr int kFailure = 1;

// There is no default case: a value outside the listed kinds also leaves the switch and reads
// "sim".
const char* KindKey(portio_port_kind kind) {
  switch (kind) {
    case PORTIO_KIND_PARPORT:
      return "parport";
    case PORTIO_KIND_FIRMWARE_ONLY:
      return "firmware";
    case PORTIO_KIND_UNBOUND_CARD:
      return "unbound-card";
    case PORTIO_KIND_USB_PRINTER:
      return "usb-printer";
    case PORTIO_KIND_SIMULATED:
      break;
  }
  return "sim";
}

// Stands for an empty field in the tab-separated rows, so that a column is never blank.
std::string OrDash(const std::string& text) {
  return text.empty() ? "-" : text;
}

std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there
      // and be taken for a control character.
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string JsonOrNull(const std::string& text) {
  return text.empty() ? "null" : JsonString(text);
}

// "PCSPP,TRISTATE" as ["PCSPP","TRISTATE"].
std::string JsonArray(const std::string& joined) {
  // For "PCSPP,TRISTATE" the first comma is at 5, so the first item is the five characters from 0
  // and the next starts at 6; no further comma is found and the loop ends. An empty string gives
  // [], and a comma at the very end adds no empty item.
  std::string text = "[";
  std::size_t start = 0;
  while (start < joined.size()) {
    const auto comma = joined.find(',', start);
    const std::string item =
        joined.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // A size of 1 means that just the bracket is there, so the first item gets no comma.
    text += (text.size() == 1 ? "" : ",") + JsonString(item);
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return text + "]";
}

// Above zero is yes, zero is no and below zero is unknown. The caller gives the words, so TSV and
// JSON share the rule.
std::string FirmwareText(int firmware, const char* yes, const char* no, const char* unknown) {
  return firmware > 0 ? yes : firmware == 0 ? no : unknown;
}

// Writes all of text; false when the stream failed.
bool Put(const std::string& text, std::FILE* stream) {
  // The flush belongs to the test: a full disk may show up only when the buffered bytes leave the
  // process.
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
         std::fflush(stream) == 0;
}

// The library's words of the calling thread's failure, as lptctl says them.
std::string Failure() {
  return Message(portio_error_message());
}

// Writes and flushes the output before the messages. Output that could not be written turns even a
// successful status into a failure; a failed write of the messages does not change the status.
int Finish(int status, const std::string& out_text, const std::string& err_text, std::FILE* out,
           std::FILE* err) {
  const bool written = Put(out_text, out);
  Put(err_text, err);
  if (!written) {
    Put(Message(Tr("cannot write the output.")), err);
    return kFailure;
  }
  return status;
}

struct InventoryFree {
  void operator()(portio_inventory* inventory) const { portio_inventory_free(inventory); }
};
struct DiagnosisFree {
  void operator()(portio_diagnosis* diagnosis) const { portio_diagnosis_free(diagnosis); }
};

}  // namespace

std::vector<ListedRow> RowsOf(const portio_inventory& inventory) {
  std::vector<ListedRow> rows;
  for (std::size_t i = 0; i < portio_inventory_count(&inventory); ++i) {
    ListedRow row;
    row.kind = KindKey(portio_inventory_kind(&inventory, i));
    row.name = portio_inventory_name(&inventory, i);
    // A negative base means that there is none: the field stays empty and is later shown as a dash
    // or null. A base of 888 is shown as 0x378.
    if (const int base = portio_inventory_base(&inventory, i); base >= 0) {
      char text[16];
      std::snprintf(text, sizeof text, "0x%03x", static_cast<unsigned>(base));
      row.base = text;
    }
    row.node = portio_inventory_node(&inventory, i);
    row.access = portio_inventory_access(&inventory, i);
    row.modes = portio_inventory_modes(&inventory, i);
    row.holder = portio_inventory_holder(&inventory, i);
    row.drivers = portio_inventory_drivers(&inventory, i);
    row.firmware = portio_inventory_firmware(&inventory, i);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string TsvText(const std::vector<ListedRow>& rows) {
  std::string text;
  for (const ListedRow& row : rows) {
    const std::string fields[] = {
        row.kind,           OrDash(row.name),    OrDash(row.base),
        OrDash(row.node),   OrDash(row.access),  OrDash(row.modes),
        OrDash(row.holder), OrDash(row.drivers), FirmwareText(row.firmware, "yes", "no", "-")};
    std::string line;
    for (const std::string& field : fields) {
      // An empty line marks the first field. This works because that field is the kind, for which
      // KindKey always gives a word.
      line += (line.empty() ? "" : "\t") + field;
    }
    text += line + "\n";
  }
  return text;
}

std::string JsonText(const std::vector<ListedRow>& rows) {
  std::string text = "[";
  for (const ListedRow& row : rows) {
    // Modes and drivers are split at their commas into arrays, and firmware is a bare true, false
    // or null, not a string.
    text += (text.size() == 1 ? "" : ",") + std::string("{\"kind\":") + JsonString(row.kind) +
            ",\"name\":" + JsonOrNull(row.name) + ",\"base\":" + JsonOrNull(row.base) +
            ",\"node\":" + JsonOrNull(row.node) + ",\"access\":" + JsonOrNull(row.access) +
            ",\"modes\":" + JsonArray(row.modes) + ",\"holder\":" + JsonOrNull(row.holder) +
            ",\"drivers\":" + JsonArray(row.drivers) +
            ",\"firmware\":" + FirmwareText(row.firmware, "true", "false", "null") + "}";
  }
  return text + "]\n";
}

std::string ReportText(std::string_view port, const portio_diagnosis& diagnosis) {
  // Each check's text starts at this column, after its result.
  constexpr std::size_t kTextColumn = 7;
  std::string text = Format(Tr("Port %s:\n"), {port});
  for (std::size_t i = 0; i < portio_diagnosis_count(&diagnosis); ++i) {
    const portio_check_result result = portio_diagnosis_result(&diagnosis, i);
    // TRANSLATORS: a failed check in lptctl doctor, at most 6 columns.
    std::string label = result == PORTIO_CHECK_PASSED   ? "OK"
                        : result == PORTIO_CHECK_FAILED ? Tr("FAIL")
                                                        : "--";
    // Pads to the text column but keeps at least one space after a long translation: "OK" is
    // filled up to 7 characters, while a label of 9 becomes 10.
    label.resize(std::max(label.size() + 1, kTextColumn), ' ');
    text += label + portio_diagnosis_text(&diagnosis, i) + "\n";
    // The remedy goes on a line of its own, under the check's text, and is left out when empty.
    if (const std::string fix = portio_diagnosis_fix(&diagnosis, i); !fix.empty()) {
      text += std::string(kTextColumn, ' ') + Format(Tr("Fix: %s"), {fix}) + "\n";
    }
  }
  return text + portio_diagnosis_summary(&diagnosis) + "\n";
}

std::string ReportJson(std::string_view port, const portio_diagnosis& diagnosis) {
  // The checks are gathered apart from the rest, so that an empty string tells the first one,
  // which gets no comma.
  std::string checks;
  for (std::size_t i = 0; i < portio_diagnosis_count(&diagnosis); ++i) {
    const portio_check_result result = portio_diagnosis_result(&diagnosis, i);
    checks += std::string(checks.empty() ? "" : ",") + "{\"result\":" +
              (result == PORTIO_CHECK_PASSED   ? "\"passed\""
               : result == PORTIO_CHECK_FAILED ? "\"failed\""
                                               : "\"skipped\"") +
              ",\"text\":" + JsonString(portio_diagnosis_text(&diagnosis, i)) +
              ",\"fix\":" + JsonOrNull(portio_diagnosis_fix(&diagnosis, i)) + "}";
  }
  return "{\"port\":" + JsonString(std::string(port)) +
         ",\"usable\":" + (portio_diagnosis_usable(&diagnosis) ? "true" : "false") +
         ",\"way\":" + JsonOrNull(portio_diagnosis_way(&diagnosis)) +
         ",\"summary\":" + JsonString(portio_diagnosis_summary(&diagnosis)) + ",\"checks\":[" +
         checks + "]}\n";
}

int RunList(bool json, std::FILE* out, std::FILE* err) {
  const std::unique_ptr<portio_inventory, InventoryFree> inventory(portio_inventory_new());
  // The library's error text is fetched right after the failed call, before another call could
  // replace it.
  if (!inventory) {
    return Finish(kFailure, "", Failure(), out, err);
  }
  const std::vector<ListedRow> rows = RowsOf(*inventory);
  // Notes go to the error stream, which keeps the rows or the JSON on the output parseable.
  std::string notes;
  for (std::size_t i = 0; i < portio_inventory_note_count(inventory.get()); ++i) {
    notes += Message(portio_inventory_note(inventory.get(), i));
  }
  return Finish(0, json ? JsonText(rows) : TsvText(rows), notes, out, err);
}

int RunDoctor(std::string_view port, std::string_view backend, bool claim, bool json,
              std::FILE* out, std::FILE* err) {
  // Without a backend name the library's default way is used; a negative answer to a given name is
  // an error.
  portio_backend way = PORTIO_BACKEND_DEFAULT;
  if (!backend.empty()) {
    // A string_view need not end in a null character, so it is copied before it becomes a C
    // string.
    const int named = portio_backend_from_name(std::string(backend).c_str());
    if (named < 0) {
      return Finish(kFailure, "", Failure(), out, err);
    }
    way = static_cast<portio_backend>(named);
  }
  const std::unique_ptr<portio_diagnosis, DiagnosisFree> diagnosis(
      portio_diagnose(std::string(port).c_str(), way, claim ? PORTIO_DIAGNOSE_CLAIM : 0u));
  if (!diagnosis) {
    return Finish(kFailure, "", Failure(), out, err);
  }
  // The report is written whether or not the port is usable; usability decides just the status, 0
  // or 1.
  return Finish(portio_diagnosis_usable(diagnosis.get()) ? 0 : kFailure,
                json ? ReportJson(port, *diagnosis) : ReportText(port, *diagnosis), "", out, err);
}

namespace {

// Runs a command on two memory streams and gives what it wrote.
template <typename Command>
CommandOutput Captured(Command command) {
  CommandOutput output;
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0;
  std::size_t err_size = 0;
  std::FILE* out = ::open_memstream(&out_text, &out_size);
  std::FILE* err = ::open_memstream(&err_text, &err_size);
  // Either stream may fail to open. The command runs only with both, and the steps below cope with
  // one or none.
  if (out != nullptr && err != nullptr) {
    output.status = command(out, err);
  } else {
    output.status = kFailure;
    output.err = Message(Tr("no memory for the output."));
  }
  // Closing comes before the texts are read: open_memstream brings its buffer pointer and size up
  // to date on a flush or close.
  for (std::FILE* stream : {out, err}) {
    if (stream != nullptr) {
      std::fclose(stream);
    }
  }
  // Text is appended, not assigned, because output.err may already hold the message about memory.
  output.out += out_text != nullptr ? out_text : "";
  output.err += err_text != nullptr ? err_text : "";
  // The buffers of open_memstream are the caller's to free, after closing; free accepts the null
  // of a stream that did not open.
  std::free(out_text);
  std::free(err_text);
  return output;
}

}  // namespace

// The Machine argument just selects this overload; invocation.json still chooses between JSON and
// rows.
CommandOutput RunList(const Invocation& invocation, Machine) {
  return Captured(
      [&](std::FILE* out, std::FILE* err) { return RunList(invocation.json, out, err); });
}

CommandOutput RunDoctor(const Invocation& invocation, Machine) {
  return Captured([&](std::FILE* out, std::FILE* err) {
    return RunDoctor(invocation.port.text, invocation.backend, invocation.claim, invocation.json,
                     out, err);
  });
}

}  // namespace lptctl
