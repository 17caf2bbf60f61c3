#include "lptctl/options.hpp"

#include <array>

namespace lptctl {
namespace {

constexpr CommandSet kPulse = CommandBit(Command::kPulse) | CommandBit(Command::kBoard);
constexpr CommandSet kWatch = CommandBit(Command::kWatch);

constexpr std::array kOptions{
    OptionSpec{OptionId::kPort, "--port", "-p", "", "PUERTO", kEveryCommand, false,
               "El puerto: una dirección base (0x378, o 888 en decimal), un\n"
               "nombre del núcleo (parport1) o un dispositivo (/dev/parport1).\n"
               "Por omisión 0x378. Una dirección se busca por dirección base,\n"
               "nunca por posición; las tarjetas en otras direcciones (0xd100)\n"
               "se usan con ppdev."},
    OptionSpec{OptionId::kBackend, "--backend", "", "", "FORMA", kEveryCommand, false,
               "Cómo se llega al puerto (FORMA, abajo); por omisión\n"
               "PORTIO_BACKEND."},
    OptionSpec{OptionId::kHelp, "--help", "-h", "--ayuda", "", kEveryCommand, false,
               "Muestra esta ayuda."},
    OptionSpec{OptionId::kVersion, "--version", "", "", "", kEveryCommand, false,
               "Muestra la versión."},
    OptionSpec{OptionId::kJson, "--json", "", "", "",
               CommandBit(Command::kList) | CommandBit(Command::kDoctor) | kWatch, false,
               "La lista o el informe en JSON."},
    OptionSpec{OptionId::kClaim, "--claim", "", "", "", CommandBit(Command::kDoctor), false,
               "Reserva además el puerto un momento y lo suelta."},
    OptionSpec{OptionId::kNumeric, "--numeric", "", "", "", CommandBit(Command::kGet), false,
               "Solo números: un registro en decimal, una\n"
               "patilla como «número<TAB>nivel»."},
    OptionSpec{OptionId::kWidth, "--width", "", "", "DURACIÓN", kPulse, true,
               "Cuánto dura cada pulso."},
    OptionSpec{OptionId::kRest, "--rest", "", "", "VALOR", kPulse, false,
               "El valor tras el pulso de un registro; por\n"
               "omisión, el que tenía."},
    OptionSpec{OptionId::kRepeat, "--repeat", "", "", "N", kPulse, false,
               "Un tren de N pulsos (por omisión 1)."},
    OptionSpec{OptionId::kEvery, "--every", "", "", "DURACIÓN", kPulse, false,
               "Del comienzo de un pulso del tren al del\n"
               "siguiente (mayor que --width)."},
    OptionSpec{OptionId::kTimestamps, "--timestamps", "", "", "", kPulse, false,
               "Una línea por flanco, como las de watch:\n"
               "segundos del reloj monótono (con microsegundos,\n"
               "tomados al llegar la escritura al puerto),\n"
               "registro o patilla y su valor."},
    OptionSpec{OptionId::kInterval, "--interval", "", "", "DURACIÓN",
               CommandBit(Command::kWatch) | CommandBit(Command::kCount), false,
               "Cada cuánto se leen las patillas (watch,\n"
               "por omisión 10ms) o sube la cuenta (count, 1s);\n"
               "al menos 1us."},
    OptionSpec{OptionId::kEdge, "--edge", "", "", "FLANCO", kWatch, false,
               "watch: rising, falling o both (por omisión)."},
    OptionSpec{OptionId::kMode, "--mode", "", "", "MODO", kWatch, false,
               "watch: spin (un hilo lee sin pausa: la mejor\n"
               "hora, una CPU), interrupt (la IRQ de ACK, pin 10),\n"
               "poll (cada --interval) o auto (por omisión;\n"
               "poll si se da --interval)."},
    OptionSpec{OptionId::kEvents, "", "-n", "", "N", CommandBit(Command::kWatch), false,
               "Termina tras N cambios."},
};

constexpr std::array kCommands{
    CommandSpec{Command::kList, "list", "",
                "Todos los puertos paralelos del sistema, uno por línea y con los campos\n"
                "separados por tabuladores: tipo (parport, firmware, usb-printer, sim),\n"
                "nombre, dirección base, dispositivo, acceso de este usuario (rw, denied,\n"
                "missing), modos del núcleo, quién lo tiene ahora, controladores registrados\n"
                "y si el firmware lo anuncia (yes, no); «-» si no hay dato. Sin ningún\n"
                "puerto lo dice y termina con 0."},
    CommandSpec{Command::kDoctor, "doctor", "",
                "Comprueba el puerto paso a paso (módulos, dispositivo, permisos, quién lo\n"
                "tiene, firmware, acceso directo) y da el arreglo de cada fallo. No escribe\n"
                "nada en el puerto ni lo reserva."},
    CommandSpec{Command::kGet, "get", "[data|status|control|pins|PATILLA]...",
                "Lee registros (por omisión los tres: data=0x5a) o el nivel eléctrico de\n"
                "patillas sueltas (pin11, busy) o de todas (pins), una por línea:\n"
                "pin11=1<TAB>BUSY."},
    CommandSpec{Command::kSet, "set",
                "VALOR[/MÁSCARA] | REGISTRO=VALOR[/MÁSCARA]... | PATILLA=0|1|toggle... | -",
                "Escribe el byte de datos (VALOR, o data=VALOR), el de control\n"
                "(control=0x0b: solo los bits 0 a 3), patillas sueltas de datos o de\n"
                "control por su nivel eléctrico (lee antes su registro; toggle lo invierte),\n"
                "o un valor por cada línea de la entrada estándar (-), cada uno en cuanto\n"
                "llega. Con /MÁSCARA solo cambian los bits de la máscara, como con la de\n"
                "i2cset: data=0x05/0x0f pone 0101 en D3-D0 y deja D7-D4 como estaban."},
    CommandSpec{Command::kPulse, "pulse", "VALOR | REGISTRO=VALOR | PATILLA=0|1...",
                "Pone VALOR en las líneas de datos (o en el registro de control) durante\n"
                "DURACIÓN y después el valor de reposo; o lleva patillas de datos y de\n"
                "control a su nivel durante DURACIÓN y después al nivel que tenían\n"
                "(pulse pin1=0 --width 1ms: un pulso de STROBE)."},
    CommandSpec{Command::kWatch, "watch", "[status|data|control|pins|PATILLA]...",
                "Una línea por cada cambio: instante del reloj monótono en segundos, patilla\n"
                "y su nuevo nivel (0 o 1), separados por tabuladores. Por omisión vigila las\n"
                "cinco patillas de estado; termina tras N cambios o con Ctrl+C."},
    CommandSpec{Command::kBoard, "board", "set|pulse PATILLA=0|1...",
                "Mueve las patillas de estado del puerto simulado desde el lado de la placa,\n"
                "sin pantalla: board set pin10=0 pin11=1, o board pulse pin10=0 --width 50us\n"
                "--repeat 1000 --every 1ms --timestamps. Solo en el puerto simulado."},
    CommandSpec{Command::kCount, "count", "",
                "Cuenta de 0 a 255 en las líneas de datos, una escritura por valor."},
};

}  // namespace

std::span<const OptionSpec> Options() {
  return kOptions;
}

std::span<const CommandSpec> Commands() {
  return kCommands;
}

std::string_view OptionName(const OptionSpec& option) {
  return option.long_name.empty() ? option.short_name : option.long_name;
}

}  // namespace lptctl
