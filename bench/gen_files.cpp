// Writes the command-line benchmarks' inputs into a folder: zener.dan and a revision of it, tranz.dan,
// tranz-bt.dan (one family, for the table), ms.dan and arduino.dan (200 000 elements each, or COUNT),
// codes.cod, colours.cod and prices.pl (a million small entries each; colours.cod's with Cyrillic colour
// names). QUILLON_BENCH_SCALE makes them smaller.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "generated.h"

int main(int argc, char** argv) {
  using quillon::bench::scaled;
  const int count = argc == 3 ? std::atoi(argv[2]) : scaled(200000);
  if ((argc != 2 && argc != 3) || count <= 0) {
    std::cerr << "usage: quillon-gen-files FOLDER [COUNT]\n";
    return 2;
  }
  const std::string dir = argv[1];
  auto put = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  };
  put("zener.dan", quillon::bench::zenerDatabase(count));
  put("zener-revised.dan", quillon::bench::zenerDatabase(count, true));
  put("tranz.dan", quillon::bench::sampleDatabase("SPECIFIC_DAN_TRANZ", count));
  put("tranz-bt.dan", quillon::bench::sampleDatabase("SPECIFIC_DAN_TRANZ", count, "BT"));
  put("ms.dan", quillon::bench::sampleDatabase("SPECIFIC_DAN_MS", count));
  put("arduino.dan", quillon::bench::sampleDatabase("SPECIFIC_DAN_ARDUINO", count));
  put("codes.cod", quillon::bench::emptyCodeFile(scaled(1000000)));
  put("colours.cod", quillon::bench::colourCodeFile(scaled(1000000)));
  put("prices.pl", quillon::bench::smallPriceList(scaled(1000000)));
  return 0;
}
