// Opens each archive named on standard input (one path a line) and prints one
// line for it: "ok" and its entry count then names separated by tabs, or
// "error" and the open's code. One process serves a whole sweep.
#include <iostream>
#include <string>

#include "zip/za_archiver.h"
#include "zip/za_except.h"

int main() {
  std::string path;
  while (std::getline(std::cin, path)) {
    zip::TZipArchiver a;
    a.FileName = path;
    try {
      a.OpenArchive(zip::kOpenReadDenyWrite);
    } catch (const zip::EZAException& e) {
      std::cout << "error " << e.NativeError << "\n" << std::flush;
      continue;
    } catch (const std::exception& e) {
      std::cout << "error -1 " << e.what() << "\n" << std::flush;
      continue;
    }
    std::cout << "ok " << a.EntryCount();
    for (int i = 0; i < a.EntryCount(); ++i) std::cout << '\t' << a.Entry(i).FileName();
    std::cout << "\n" << std::flush;
  }
  return 0;
}
