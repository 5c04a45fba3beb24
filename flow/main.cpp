// vantstart: the start-up module of the VANTRELLO package.
#include "flow/main_line.hpp"
#include "platform/terminal/session.hpp"

int main() { return platform::run_on_terminal(flow::main_line); }
