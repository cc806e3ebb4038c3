// Seeding of the shared generator and the random numbers built on it.
#include "foundation/random.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <ostream>
#include <string>
#include <system_error>

#include "foundation/errors.h"
#include "foundation/markup_escape.h"
#include "foundation/math_funcs.h"
#include "foundation/paths.h"

namespace {

constexpr int seed_constant = 161803398;

// The seed a run starts from: -KAVR_SEED when that is usable, else minus a
// clock seed.
int seed_for_run() {
  const char* text = std::getenv("KAVR_SEED");
  if (text == nullptr) return -make_time_seed();
  const std::string value(text);
  long long seed = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
  const bool whole = !value.empty() && ec != std::errc::invalid_argument && end == value.data() + value.size();
  // 0 would not restart a sequence that is already running; seeds above the
  // generator's constant would wrap onto others.
  if (!whole || (ec == std::errc() && seed < 1)) {
    message_log.print_message(WARNING, my_string("initialize_ran3() (KAVR_SEED)"), 55);
    return -make_time_seed();
  }
  if (ec == std::errc::result_out_of_range || seed > seed_constant) {
    message_log.print_message(WARNING, my_string("initialize_ran3() (KAVR_SEED)"), 181);
    return -make_time_seed();
  }
  return -static_cast<int>(seed);
}

// A uniform draw in (0, 1): the deviates take its logarithm or divide by it.
inline long double nonzero_draw(int* idum) {
  long double u;
  do u = ran3(idum);
  while (u == 0.0L);
  return u;
}

}  // namespace

void kavr::ran3_seed(int* idum) {
  Ran3State& g = ran3_state;
  constexpr int m = ran3_modulus;
  g.seeded = 1;
  // Callers keep |seed| <= 161803398; 64 bits and a non-negative remainder
  // keep any other int (INT_MIN included) well defined.
  long long magnitude = *idum;
  if (magnitude < 0) magnitude = -magnitude;
  long long start = (seed_constant - magnitude) % m;
  if (start < 0) start += m;
  int mj = static_cast<int>(start);
  g.table[55] = mj;
  int mk = 1;
  for (int i = 1; i <= 54; ++i) {
    const int ii = (21 * i) % 55;
    g.table[ii] = mk;
    mk = mj - mk;
    if (mk < 0) mk += m;
    mj = g.table[ii];
  }
  for (int round = 1; round <= 4; ++round)
    for (int i = 1; i <= 55; ++i) {
      g.table[i] -= g.table[1 + (i + 30) % 55];
      if (g.table[i] < 0) g.table[i] += m;
    }
  g.first = 0;
  g.second = 31;
  *idum = 1;
}

int make_time_seed() {
  // Processor time in clock ticks; the clock answers -1 when it cannot tell.
  const double ticks = std::max(static_cast<double>(std::clock()), 0.0);
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  const int r = std::rand() % 1000;
  const double now = static_cast<double>(std::time(nullptr));
  // In 64 bits: the time alone is close to the int limit, and r × ticks
  // passes it after a second of processor time.
  long long value = static_cast<long long>(now + r * ticks);
  if (value < 0) value = -value;
  return static_cast<int>(value % (2000000 - r));
}

namespace {

// "randseed.txt" of the current folder, written on every seeding so a run can
// be repeated; never read back. Only a regular file with no other name is
// written: a link, a hard link, a pipe or a device there is left alone, in
// silence, as when the file cannot be made. A file the run reads there (a
// project saved under that name) is left as it is too, and that is said,
// once a run: the run would read the seed line in its stead.
void write_seed_file(const std::string& line) {
  const char* const name = "randseed.txt";
  if (const std::string read = read_by_this_run(name); !read.empty()) {
    if (note_left_unwritten(name)) {
      const std::string said =
          std::string("The seed file \"") + name + "\" of the current folder is not written: " + read;
      if (std::ostream* log = log_stream) *log << "\t" << said << std::endl;
      std::cerr << "Kavrelin: " << escaped_log_text(said) << std::endl;
    }
    return;
  }
  std::ofstream file;
  if (open_regular_output(file, name, std::ios::out | std::ios::trunc | std::ios::binary, true) == 1) file << line;
}

}  // namespace

void initialize_ran3(int& idum) {
  int lidum = idum < 0 ? idum : seed_for_run();
  std::string line = "Random number generator initialized with lidum=" + std::to_string(lidum) + "\n";
  if (std::ostream* log = log_stream) log->write(line.data(), static_cast<std::streamsize>(line.size())).flush();
  write_seed_file(line);
  ran3(&lidum);
}

void fill_random_ints(int* array, int& n) {
  int idum = 1;
  for (int i = 0; i < n; ++i) array[i] = static_cast<int>(ran3(&idum) * n);
}

double gamma_deviate_int(int ia) {
  int idum = 1;
  if (ia < 1) return 0.0;
  if (ia < 6) {
    // A zero draw would give +inf; it is drawn again.
    double x = 1.0;
    for (int j = 0; j < ia; ++j) x *= static_cast<double>(nonzero_draw(&idum));
    return -std::log(x);
  }
  const double am = ia - 1;
  const double s = std::sqrt(2.0 * am + 1.0);
  for (;;) {
    double h, k;
    // h = 0 (a draw of exactly 0.5) would make y infinite and the
    // acceptance test NaN, which accepts +inf; such a point is drawn again.
    do {
      h = static_cast<double>(2.0L * ran3(&idum) - 1.0L);
      k = static_cast<double>(2.0L * ran3(&idum) - 1.0L);
    } while (h * h + k * k > 1.0 || h == 0.0);
    const double y = k / h;
    const double x = s * y + am;
    if (x <= 0.0) continue;
    const double e = (1.0 + y * y) * std::exp(am * std::log(x / am) - s * y);
    if (ran3(&idum) > e) continue;
    return x;
  }
}

double gamma_deviate(double a) {
  int idum = 1;
  if (!(a > 0.0)) return 0.0;
  const int n = static_cast<int>(std::floor(a));
  const double f = a - n;
  double g = 0.0;
  if (n > 0) {
    g = gamma_deviate_int(n);
    if (f == 0.0) return g;
  }
  const double b = (f + 2.718281828459) * 0.3678794411714485;
  double x;
  for (;;) {
    const double p = b * static_cast<double>(ran3(&idum));
    if (p > 1.0) {
      x = -std::log((b - p) / f);
      if (ran3(&idum) <= std::pow(x, f - 1.0)) break;
    } else {
      x = std::pow(p, 1.0 / f);
      if (ran3(&idum) <= std::exp(-x)) break;
    }
  }
  return x + g;
}

int poisson_deviate(float xm, int* idum) {
  // The values derived from the last mean, kept between calls.
  static float sq, alxm, g, oldm = -1.0f;
  float em, t, y;
  if (xm < 12.0f) {
    if (xm != oldm) {
      oldm = xm;
      g = std::exp(-xm);
    }
    em = -1.0f;
    t = 1.0f;
    do {
      em += 1.0f;
      t *= ran3(idum);
    } while (t > g);
  } else {
    if (xm != oldm) {
      oldm = xm;
      sq = std::sqrt(2.0f * xm);
      alxm = std::log(xm);
      g = static_cast<float>(xm * alxm - gammln(xm + 1.0));
    }
    do {
      do {
        y = static_cast<float>(std::tan(3.141592654 * static_cast<double>(ran3(idum))));
        em = sq * y + xm;
      } while (em < 0.0f);
      em = std::floor(em);
      t = static_cast<float>(0.9 * (1.0 + y * y) * std::exp(em * alxm - gammln(em + 1.0) - g));
    } while (ran3(idum) > t);
  }
  return static_cast<int>(em);
}
