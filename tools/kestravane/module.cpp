/*
 * Finds the module's shared library and looks up its two filter functions by name. load_module
 * lists candidate paths and hands them to open in order, stopping at the first that loads and
 * exports both names. Reasons for failure gather in one string, which becomes the error when no
 * candidate works. A module that was accepted is never unloaded, so the function pointers stay
 * valid for the rest of the process.
 */
#include "module.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

#ifndef KESTRAVANE_MODULE_FILE
// Must be a string literal, because load_module joins it to its neighbours by literal
// concatenation.
#define KESTRAVANE_MODULE_FILE "libKestravane.so.1"
#endif
#ifndef KESTRAVANE_RELATIVE_LIBDIR
#define KESTRAVANE_RELATIVE_LIBDIR "../lib"
#endif

namespace kestravane::tool {
namespace {

std::string program_directory() {
#ifdef _WIN32
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p(path, n);
  return p.substr(0, p.find_last_of("\\/"));
#else
  char path[PATH_MAX];
  // readlink writes no terminating null, so the string is built from the returned length. On
  // failure the current directory stands in.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, static_cast<size_t>(n));
  return p.substr(0, p.find_last_of('/'));
#endif
}

// Opens one candidate; on failure appends "  PATH: REASON" to `tried`.
bool open(const std::string& path, Module& module, std::string& tried) {
#ifdef _WIN32
  HMODULE handle = LoadLibraryA(path.c_str());
  if (!handle) {
    tried += "\n  " + path + ": cannot be loaded (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(handle, name)); };
#else
  // RTLD_NOW resolves function references at load time, so an unmet dependency fails here with a
  // reason rather than at the first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // dlerror clears the message as it returns it, so it is called once and kept.
    const char* why = dlerror();
    tried += "\n  " + path + ": " + (why ? why : "cannot be loaded");
    return false;
  }
  auto find = [&](const char* name) { return dlsym(handle, name); };
#endif
  void* high_pass = find("HighPass");
  void* oscillator = find("Kestravane");
  if (!high_pass || !oscillator) {
    tried += "\n  " + path + ": loaded, but it does not export " +
             (!high_pass ? std::string("'HighPass'") : std::string()) +
             (!high_pass && !oscillator ? " or " : "") +
             (!oscillator ? std::string("'Kestravane'") : std::string());
    return false;
  }
  module.path = path;
  module.high_pass = reinterpret_cast<HighPassFunction>(high_pass);
  module.oscillator = reinterpret_cast<KestravaneFunction>(oscillator);
  return true;
}

}  // namespace

bool load_module(const std::string& path, Module& module, std::string& error) {
  std::vector<std::string> candidates;
  if (!path.empty()) {
    // A path given by the user is the sole candidate; another build is never substituted for it.
    candidates.push_back(path);
  } else {
    const std::string here = program_directory();
    candidates.push_back(here + "/" KESTRAVANE_MODULE_FILE);
    candidates.push_back(here + "/" KESTRAVANE_RELATIVE_LIBDIR "/" KESTRAVANE_MODULE_FILE);
    candidates.push_back(KESTRAVANE_MODULE_FILE);  // the system loader's search
  }
  std::string tried;
  for (const std::string& c : candidates)
    if (open(c, module, tried)) return true;
  error = "cannot load the Kestravane module; tried:" + tried;
  return false;
}

}  // namespace kestravane::tool
