// The one uniform random-number generator of the system, ran3 (a subtractive
// lagged generator with modulus 1e9), its seeding, and the random numbers
// built on it: uniform integers, gamma and Poisson deviates.
//
// Every permutation test, bootstrap, Markov chain and simulation draws from
// this single sequence, so one seed fixes a whole run. The run driver seeds it
// once per run with initialize_ran3, which takes the seed from the clock, or
// from the environment variable KAVR_SEED when that is set (see
// initialize_ran3 below).
//
// ran3 and random_index sit in the innermost loops of the analyses (up to
// 1e9 calls in a run): they are inline, allocate nothing and check nothing
// beyond the generator's own seeding test.
#pragma once

namespace kavr {

// Generator state, process-wide and unlocked (only the worker thread draws).
// It is here rather than in the .cpp so that ran3 can be inline.
struct Ran3State {
  int table[56];  // the lagged table; positions 1 to 55 are used
  int first;      // position advanced before each draw
  int second;     // the lagging position, 31 ahead of first after seeding
  int seeded;     // 1 once the table has been built
};
inline Ran3State ran3_state{};

inline constexpr int ran3_modulus = 1000000000;
inline constexpr double ran3_scale = 1e-9;

// Builds the table from *idum and sets *idum to 1 (the cold path of ran3).
void ran3_seed(int* idum);

// One step of a seeded generator state: the next whole number of its sequence.
inline int ran3_step(Ran3State& g) {
  if (++g.first == 56) g.first = 1;
  if (++g.second == 56) g.second = 1;
  int mj = g.table[g.first] - g.table[g.second];
  if (mj < 0) mj += ran3_modulus;
  g.table[g.first] = mj;
  return mj;
}

}  // namespace kavr

// Next value of the shared sequence as the whole number it is made of, 0 to
// 999999999: ran3 gives it times 1e-9. Seeds as ran3 does.
inline int ran3_int(int* idum) {
  if (*idum < 0 || kavr::ran3_state.seeded == 0) [[unlikely]]
    kavr::ran3_seed(idum);
  return kavr::ran3_step(kavr::ran3_state);
}

// Next uniform value u of the shared sequence, 0 <= u < 1, a multiple of 1e-9
// (largest 0.999999999). A negative *idum, or a generator never seeded,
// (re)builds the table from *idum first and sets *idum to 1; any other value
// just continues the sequence.
// The value ran3 gives for the whole number `drawn` of ran3_int.
inline long double ran3_value(int drawn) {
  // The product is formed in double on purpose: the sequence of values (and
  // so every truncation callers make of them) is that of a double scale.
  return static_cast<long double>(drawn * kavr::ran3_scale);
}

inline long double ran3(int* idum) { return ran3_value(ran3_int(idum)); }

namespace kavr {

// The shared sequence drawn by one tight loop (a Markov chain): the numbers
// ran3_int would give, made a batch at a time in a buffer of the loop's own
// and handed out in order; the generator is left as if only the numbers taken
// had been drawn when the copy ends. A number can be looked at before it is
// taken (peek, skip_if), so that a draw made only in some cases costs no jump.
// Nothing else may draw while a copy is out.
class Ran3Draws {
 public:
  // Seeds the generator first as ran3 would with *idum.
  explicit Ran3Draws(int* idum) {
    if (*idum < 0 || ran3_state.seeded == 0) ran3_seed(idum);
    start_ = ran3_state;
    // The last 55 numbers, oldest first: it sits at the position after first.
    for (int j = 0; j < lag; ++j) buffer_[j] = start_.table[(start_.first + j) % lag + 1];
  }
  ~Ran3Draws() {
    const long long taken = taken_ + (pos_ - lag);
    if (taken == 0) return;
    Ran3State& g = ran3_state;
    g = start_;
    g.first = static_cast<int>((start_.first + taken - 1) % lag) + 1;
    g.second = static_cast<int>((start_.second + taken - 1) % lag) + 1;
    for (int j = 0; j < lag; ++j) g.table[(g.first + j) % lag + 1] = buffer_[pos_ - lag + j];
  }
  Ran3Draws(const Ran3Draws&) = delete;
  Ran3Draws& operator=(const Ran3Draws&) = delete;

  int next() {
    if (pos_ == end_) [[unlikely]] refill();
    return buffer_[pos_++];
  }
  // The number next() would give, not yet taken.
  int peek() {
    if (pos_ == end_) [[unlikely]] refill();
    return buffer_[pos_];
  }
  // Takes the number peek() gave when `take`.
  void skip_if(bool take) { pos_ += take; }
  // The value ran3 gives for the whole number mj.
  static double value(int mj) { return mj * ran3_scale; }

 private:
  static constexpr int lag = 55;     // the number made from those 55 and 24 before it
  static constexpr int batch = 128;  // numbers made at a time

  // Every number made has been taken: the last 55 move to the front and the
  // next batch follows them.
  void refill() {
    taken_ += pos_ - lag;
    for (int j = 0; j < lag; ++j) buffer_[j] = buffer_[pos_ - lag + j];
    for (int p = lag; p < lag + batch; ++p) {
      int mj = buffer_[p - lag] - buffer_[p - 24];
      if (mj < 0) mj += ran3_modulus;
      buffer_[p] = mj;
    }
    pos_ = lag;
    end_ = lag + batch;
  }

  Ran3State start_;
  int buffer_[lag + batch];
  int pos_ = lag;
  int end_ = lag;
  long long taken_ = 0;
};

// The shared generator itself, drawn through the same interface.
struct SharedRan3Draws {
  int* idum;
  int next() { return ran3_int(idum); }
  int peek() {
    if (*idum < 0 || ran3_state.seeded == 0) ran3_seed(idum);
    const Ran3State& g = ran3_state;
    const int mj = g.table[g.first % 55 + 1] - g.table[g.second % 55 + 1];
    return mj < 0 ? mj + ran3_modulus : mj;
  }
  void skip_if(bool take) {
    if (take) ran3_step(ran3_state);
  }
  static double value(int mj) { return mj * ran3_scale; }
};

// The index random_index gives for the whole number `drawn` of ran3_int:
// ran3's value times n, in long double, truncated, and n - 1 for n.
//
// The product is formed in double first, without the x87 unit's change of
// rounding mode for each truncation (three quarters of a shuffle's time): both
// products are roundings of the same exact product, so they truncate alike
// unless the double one is a whole number, which a rounding may have reached
// from below; then the long double product decides. Only a whole number can
// be n itself.
inline int index_of_draw(int drawn, int n) {
  const double u = drawn * ran3_scale;  // ran3's value
  const double product = u * n;
  const int k = static_cast<int>(product);
  if (static_cast<double>(k) != product) [[likely]] return k;
  const int exact = static_cast<int>(static_cast<long double>(u) * n);
  return exact == n ? n - 1 : exact;
}

}  // namespace kavr

// Uniform int in [0, n), n >= 1. Hands ran3 a copy of n: n is positive, so a
// seeded generator is never reseeded, and the caller's n is never touched,
// even by the seeding of a generator that was never seeded.
inline int random_index(int& n) {
  int seed = n;
  return kavr::index_of_draw(ran3_int(&seed), n);
}

// Seed from the clock, 0 <= seed < 2,000,000.
int make_time_seed();

// Seeds the generator for a run. With idum >= 0 (what the system passes) the
// seed is -make_time_seed(), or -KAVR_SEED when the environment variable
// KAVR_SEED holds a whole number from 1 to 161803398: then every seeding of
// the process restarts the same sequence, which end-to-end tests rely on.
// A KAVR_SEED that is set but unusable is reported (WARNING) and the clock is
// used. A negative idum seeds from idum itself. Writes
// "Random number generator initialized with lidum=<seed>" to the log stream
// and the same line to "randseed.txt" in the current working folder.
void initialize_ran3(int& idum);

// Fills array[0..n-1] with values in [0, n) (draws with replacement).
void fill_random_ints(int* array, int& n);

// Gamma-distributed value with shape a and scale 1; 0 for a <= 0.
double gamma_deviate(double a);
// Gamma-distributed value with integer shape ia and scale 1; 0 for ia < 1.
double gamma_deviate_int(int ia);
// Poisson-distributed count with the given mean; idum is handed on to ran3.
int poisson_deviate(float xm, int* idum);
