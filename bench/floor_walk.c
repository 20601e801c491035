/* The floor for the command-line benchmarks: read a zener database, step over every string of its
   header and records, and write the bytes out again. No checks beyond staying inside the buffer.
   "floor_walk --copy IN OUT" is the physical floor under it: the bytes read and written once, unlooked at. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const unsigned char* p;
static const unsigned char* end;
static unsigned char* out;

static uint64_t get(int width) {
  uint64_t v = 0;
  if (end - p < width) exit(1);
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  p += width;
  return v;
}

static void copy_string(void) {
  const unsigned char* start = p;
  uint64_t n = get(1);
  if (n == 0xFF) {
    n = get(2);
    if (n == 0xFFFF) n = get(4);
  }
  if ((uint64_t)(end - p) < n) exit(1);
  p += n;
  memcpy(out, start, (size_t)(p - start));
  out += p - start;
}

int main(int argc, char** argv) {
  const int copy = argc == 4 && strcmp(argv[1], "--copy") == 0;
  if (argc != 4) {
    fprintf(stderr, "usage: floor_walk IN OUT STRINGS-PER-RECORD | floor_walk --copy IN OUT\n");
    return 2;
  }
  if (copy) ++argv;
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 1;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char* in = malloc((size_t)size);
  unsigned char* buffer = malloc((size_t)size);
  if (!in || !buffer || fread(in, 1, (size_t)size, f) != (size_t)size) return 1;
  fclose(f);
  if (copy) {
    FILE* o = fopen(argv[2], "wb");
    return !o || fwrite(in, 1, (size_t)size, o) != (size_t)size || fclose(o);
  }
  p = in;
  end = in + size;
  out = buffer;
  copy_string();
  copy_string();
  const unsigned char* counted = p;
  int32_t count = (int32_t)get(4);
  get(4);
  memcpy(out, counted, 8);
  out += 8;
  int per = atoi(argv[3]);
  for (int32_t i = 0; i < count; ++i)
    for (int k = 0; k < per; ++k) copy_string();
  FILE* o = fopen(argv[2], "wb");
  if (!o || fwrite(buffer, 1, (size_t)(out - buffer), o) != (size_t)(out - buffer) || fclose(o)) return 1;
  return 0;
}
