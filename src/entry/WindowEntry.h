#pragma once

// The window's code lives in a library of its own in the bundle, which the front door opens only
// when it is not forwarding to the agent: a command word costs what starting a program costs,
// not what loading Qt costs.
namespace Entry {

// The name the library exports its entry under, and the entry's type.
inline constexpr char windowMainSymbol[] = "kivuWindowMain";
using WindowMain = int (*)(int argc, char** argv);

} // namespace Entry

// Everything but forwarding: the version gate, "--render-previews FOLDER" and the window
// application. Returns the process's exit status.
extern "C" __attribute__((visibility("default"))) int kivuWindowMain(int argc, char** argv);
