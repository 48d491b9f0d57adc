/*
 * Finds the filter module and its companion series library at run time and fills a Module with
 * their paths and function pointers. load_module lists the candidate places in order of preference
 * and tries each with open; the first that loads and exports both filter functions is kept, and
 * open_series then takes the second library from the same folder. load and find wrap the
 * platform's loader, so the code after them is the same everywhere. Reasons for failure travel
 * back as text in string references, and the libraries in use stay open, which keeps the function
 * pointers valid.
 */
#include "load_module.h"

#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

#ifndef KESTRAVANE_MODULE_FILE
#define KESTRAVANE_MODULE_FILE "libKestravane.so.1"
#endif
#ifndef KESTRAVANE_SERIES_FILE
#define KESTRAVANE_SERIES_FILE "libKestravaneSeries.so.1"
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
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  // readlink writes no terminating null, so the string is built from the returned length.
  std::string p(path, static_cast<size_t>(n));
  // Without the last slash: /opt/k/bin/kestravane gives /opt/k/bin, to which load_module appends
  // "/" and a file name or relative folder.
  return p.substr(0, p.find_last_of('/'));
#endif
}

#ifdef _WIN32
using Handle = HMODULE;
Handle load(const std::string& path, std::string& why) {
  Handle h = LoadLibraryA(path.c_str());
  if (!h) why = "cannot be loaded (error " + std::to_string(GetLastError()) + ")";
  return h;
}
void* find(Handle h, const char* name) { return reinterpret_cast<void*>(GetProcAddress(h, name)); }
#else
using Handle = void*;
Handle load(const std::string& path, std::string& why) {
  // RTLD_NOW resolves the library's functions here, so an unresolved one fails this candidate with
  // a reason instead of failing at a later call. RTLD_LOCAL keeps its symbols from serving
  // libraries loaded afterwards.
  Handle h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* text = dlerror();
    why = text ? text : "cannot be loaded";
  }
  return h;
}
void* find(Handle h, const char* name) { return dlsym(h, name); }
#endif

// Looks up every name; on failure says which are missing.
template <size_t N>
bool find_all(Handle h, const char* const (&names)[N], void* (&found)[N], std::string& why) {
  // Gathers all the absent names before failing, quoted and separated by commas, as in 'HighPass',
  // 'Kestravane'.
  std::string missing;
  for (size_t i = 0; i < N; ++i)
    if (!(found[i] = find(h, names[i]))) missing += std::string(missing.empty() ? "'" : ", '") + names[i] + "'";
  if (!missing.empty()) why = "loaded, but it does not export " + missing;
  return missing.empty();
}

// Opens one candidate; on failure appends "  PATH: REASON" to `tried`.
bool open(const std::string& path, Module& module, std::string& tried) {
  std::string why;
  Handle h = load(path, why);
  // The order matters: found[i] receives the address of names[i], and the casts below pick the
  // entries by index.
  static const char* const names[] = {"HighPass", "Kestravane"};
  void* found[2];
  if (!h || !find_all(h, names, found, why)) {
    tried += "\n  " + path + ": " + why;
    return false;
  }
  // Reached only with both names found, so a rejected candidate leaves `module` as it was.
  module.path = path;
  module.high_pass = reinterpret_cast<decltype(module.high_pass)>(found[0]);
  module.oscillator = reinterpret_cast<decltype(module.oscillator)>(found[1]);
  return true;
}

// The series library, from where the module came from.
bool open_series(const std::string& path, Module& module, std::string& error) {
  std::string why;
  Handle h = load(path, why);
  static const char* const names[] = {"kestravane_high_pass_start", "kestravane_high_pass_next",
                                      "kestravane_oscillator_start", "kestravane_oscillator_next",
                                      "kestravane_oscillator_head", "kestravane_high_pass_extend",
                                      "kestravane_oscillator_extend"};
  void* found[7];
  if (!h || !find_all(h, names, found, why)) {
    error = "cannot load the Kestravane series library that goes with " + module.path + ":\n  " + path + ": " + why;
    return false;
  }
  module.series_path = path;
  module.high_pass_start = reinterpret_cast<decltype(module.high_pass_start)>(found[0]);
  module.high_pass_next = reinterpret_cast<decltype(module.high_pass_next)>(found[1]);
  module.oscillator_start = reinterpret_cast<decltype(module.oscillator_start)>(found[2]);
  module.oscillator_next = reinterpret_cast<decltype(module.oscillator_next)>(found[3]);
  module.oscillator_head = reinterpret_cast<decltype(module.oscillator_head)>(found[4]);
  module.high_pass_extend = reinterpret_cast<decltype(module.high_pass_extend)>(found[5]);
  module.oscillator_extend = reinterpret_cast<decltype(module.oscillator_extend)>(found[6]);
  return true;
}

// Keeps the trailing separator, so a file name can be appended directly: "lib/a.so" gives "lib/".
// A bare name gives an empty string, and the series library is then left to the system loader's
// search as well.
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

}  // namespace

bool load_module(const std::string& path, Module& module, std::string& error) {
  std::vector<std::string> candidates;
  if (!path.empty()) {
    // A bare name goes to the loader's search path, which does not look in
    // the current folder; a file of that name here is what was meant.
    if (folder_of(path).empty() && exists(path)) candidates.push_back("./" + path);
    candidates.push_back(path);
  } else {
    const std::string here = program_directory();
    candidates.push_back(here + "/" KESTRAVANE_MODULE_FILE);
    candidates.push_back(here + "/" KESTRAVANE_RELATIVE_LIBDIR "/" KESTRAVANE_MODULE_FILE);
    candidates.push_back(KESTRAVANE_MODULE_FILE);  // the system loader's search
  }
  std::string tried;
  // The first candidate that opens settles the matter: if the series library that goes with it
  // fails, the later candidates are not tried, so a module is not paired with a series library
  // from another candidate's folder.
  for (const std::string& c : candidates)
    if (open(c, module, tried)) return open_series(folder_of(c) + KESTRAVANE_SERIES_FILE, module, error);
  error = "cannot load the Kestravane module; tried:" + tried;
  return false;
}

}  // namespace kestravane::tool
