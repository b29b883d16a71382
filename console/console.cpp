#include "console/console.h"

namespace wb {

class ConsoleImpl {};

Console::Console(Terminal&, std::string_view) : impl_(std::make_unique<ConsoleImpl>()) {}
Console::~Console() = default;
void Console::print_text(Target, std::string_view) {}
void Console::print_number(Target, double, NumberKind) {}
void Console::print_with_template(Target, std::string_view, std::span<const double>, NumberKind) {}
void Console::tab_to(Target, double) {}
void Console::end_line(Target) {}
void Console::clear_screen() {}
void Console::move_cursor(int, int) {}
double Console::ask_number(std::string_view, bool, NumberKind) { return 0; }
std::int16_t Console::ask_whole_number(std::string_view, bool) { return 0; }
std::string Console::ask_text(std::string_view, bool) { return {}; }
void Console::open_for_reading(int, const std::string&, Site) {}
void Console::open_for_writing(int, const std::string&, Site) {}
float Console::read_number(int, Site) { return 0; }
void Console::close_channel(int, Site) {}
bool Console::channel_open(int) const { return false; }
void Console::close_all(Site) {}
bool Console::flush_screen() { return true; }
void Console::fatal_error(std::string_view, Site) { throw ProgramExit{1}; }
int Console::screen_column() const { return 0; }

}  // namespace wb
