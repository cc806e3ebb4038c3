// Tests of the shared generator ran3, its seeding, and the uniform, gamma and
// Poisson draws built on it.
#include "foundation/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "matrix_test_support.h"
#include "support/temp_folder.h"

namespace {

struct ReferenceRun {
  int seed;
  std::vector<long long> first;  // the first 12 draws as integers
  long long draw_1000;
  long long draw_100000;
};

std::vector<ReferenceRun> read_reference() {
  std::ifstream in(std::string(KAVR_TEST_DATA) + "/random/subtractive_generator.txt");
  std::vector<ReferenceRun> runs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // "seed: d1 ... d12 ; 1000th=v ; 100000th=w"
    std::istringstream fields(line);
    ReferenceRun run;
    char colon;
    fields >> run.seed >> colon;
    std::string word;
    while (fields >> word && word != ";") run.first.push_back(std::stoll(word));
    fields >> word;
    run.draw_1000 = std::stoll(word.substr(word.find('=') + 1));
    fields >> word >> word;
    run.draw_100000 = std::stoll(word.substr(word.find('=') + 1));
    runs.push_back(run);
  }
  return runs;
}

long long as_integer(long double u) { return std::llround(u * 1e9L); }

// Seeds the generator with a fixed value through its own seeding call.
void seed_with(int seed) {
  ASSERT_LT(seed, 0);
  ran3(&seed);
  EXPECT_EQ(seed, 1);
}

// Sets the generator up so that its next draws are the given integers, by
// writing the pre-draw table entries that produce them; everything after
// them follows from the state as it was.
void force_next_draws(std::initializer_list<int> values) {
  const kavr::Ran3State before = kavr::ran3_state;
  std::vector<std::pair<int, int>> entries;  // (position, pre-draw value)
  kavr::Ran3State& g = kavr::ran3_state;
  for (int v : values) {
    const int f = g.first % 55 + 1;
    const int s = g.second % 55 + 1;
    const int entry = (g.table[s] + v) % kavr::ran3_modulus;
    g.table[f] = entry;
    entries.emplace_back(f, entry);
    int one = 1;
    ASSERT_EQ(as_integer(ran3(&one)), v);
  }
  kavr::ran3_state = before;
  for (auto [position, value] : entries) kavr::ran3_state.table[position] = value;
}

std::vector<long double> next_draws(int count) {
  const kavr::Ran3State saved = kavr::ran3_state;
  std::vector<long double> draws;
  int one = 1;
  for (int i = 0; i < count; ++i) draws.push_back(ran3(&one));
  kavr::ran3_state = saved;
  return draws;
}

// Sets or unsets an environment variable for the length of one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Ran3, ReproducesTheReferenceSequences) {
  const std::vector<ReferenceRun> runs = read_reference();
  ASSERT_EQ(runs.size(), 5u);
  for (const ReferenceRun& run : runs) {
    SCOPED_TRACE("seed " + std::to_string(run.seed));
    ASSERT_EQ(run.first.size(), 12u);
    int seed = run.seed;
    std::vector<long long> draws;
    for (int i = 1; i <= 100000; ++i) {
      const long double u = ran3(&seed);
      ASSERT_EQ(seed, 1);
      ASSERT_GE(u, 0.0L);
      ASSERT_LT(u, 1.0L);
      // Exactly the integer times the double scale, not merely close to it.
      ASSERT_EQ(u, static_cast<long double>(as_integer(u) * 1e-9));
      if (i <= 12) draws.push_back(as_integer(u));
      if (i == 1000) {
        EXPECT_EQ(as_integer(u), run.draw_1000);
      }
      if (i == 100000) {
        EXPECT_EQ(as_integer(u), run.draw_100000);
      }
    }
    EXPECT_EQ(draws, run.first);
  }
}

TEST(Ran3, NegativeSeedRestartsAndOtherValuesContinue) {
  const std::vector<long long> expected = read_reference().at(0).first;  // seed -1
  seed_with(-1);
  const std::vector<long double> ahead = next_draws(3);
  int one = 1;
  EXPECT_EQ(as_integer(ran3(&one)), expected[1]);
  EXPECT_EQ(one, 1);
  int zero = 0;  // 0 seeds only a generator that was never seeded
  EXPECT_EQ(as_integer(ran3(&zero)), expected[2]);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(ran3(&one), ahead[2]);
  int again = -1;
  EXPECT_EQ(as_integer(ran3(&again)), expected[0]);
  EXPECT_EQ(again, 1);
}

TEST(Ran3, NeverSeededGeneratorSeedsFromAnyValue) {
  const std::vector<long long> expected = read_reference().at(0).first;
  kavr::ran3_state = kavr::Ran3State{};
  int positive = 1;  // seeds as -1 would: only the magnitude counts
  EXPECT_EQ(as_integer(ran3(&positive)), expected[0]);
  EXPECT_EQ(positive, 1);
}

TEST(Ran3, ExtremeDrawsStayBelowOne) {
  seed_with(-5);
  force_next_draws({999999999, 0});
  int one = 1;
  const long double largest = ran3(&one);
  EXPECT_LT(largest, 1.0L);
  EXPECT_EQ(largest, static_cast<long double>(0.999999999));
  EXPECT_EQ(ran3(&one), 0.0L);
}

// A copy for a loop hands out what ran3_int would, numbers looked at and then
// taken or not included, and leaves the generator as if only the numbers
// taken had been drawn: right after seeding and later, across the batches.
TEST(Ran3Draws, TakeWhatRan3WouldAndLeaveTheRestForLater) {
  for (const int taken : {0, 1, 2, 54, 55, 56, 127, 128, 129, 183, 184, 1000}) {
    for (const int warm : {0, 7, 60}) {
      SCOPED_TRACE(std::to_string(taken) + " after " + std::to_string(warm));
      int seed = -1234;
      ran3(&seed);
      seed = 1;
      for (int k = 0; k < warm; ++k) ran3_int(&seed);
      const kavr::Ran3State before = kavr::ran3_state;
      std::vector<int> expected;
      for (int k = 0; k < taken + 1; ++k) expected.push_back(ran3_int(&seed));
      kavr::ran3_state = before;
      {
        int one = 1;
        kavr::Ran3Draws draws(&one);
        int got = 0;
        for (int k = 0; got < taken; ++k) {
          if (k % 3 == 1) {
            // Looked at, taken only every other time.
            ASSERT_EQ(draws.peek(), expected[got]);
            draws.skip_if(k % 2 == 1);
            got += k % 2 == 1;
          } else {
            ASSERT_EQ(draws.next(), expected[got++]);
          }
        }
        if (taken % 2 == 0) {
          EXPECT_EQ(draws.peek(), expected[taken]);
        }
      }
      EXPECT_EQ(ran3_int(&seed), expected[taken]);
    }
  }
  // The same through the shared generator in place.
  int seed = -99;
  ran3(&seed);
  const kavr::Ran3State before = kavr::ran3_state;
  seed = 1;
  const int first = ran3_int(&seed), second = ran3_int(&seed);
  kavr::ran3_state = before;
  kavr::SharedRan3Draws shared{&seed};
  EXPECT_EQ(shared.peek(), first);
  shared.skip_if(false);
  EXPECT_EQ(shared.peek(), first);
  shared.skip_if(true);
  EXPECT_EQ(shared.next(), second);
}

TEST(RandomIndex, TruncatesTheDrawAndNeverReachesN) {
  seed_with(-123456);
  for (int n : {1, 2, 7, 1000, 2000000000}) {
    for (int i = 0; i < 200; ++i) {
      const long double u = next_draws(1)[0];
      int m = n;
      const int k = random_index(m);
      EXPECT_EQ(m, n);
      ASSERT_EQ(k, static_cast<int>(u * n));
      ASSERT_GE(k, 0);
      ASSERT_LT(k, n);
    }
  }
  force_next_draws({999999999});
  int n = 2000000000;
  EXPECT_EQ(random_index(n), 1999999998);  // 0.999999999 × 2e9 truncated, below n
}

// The index of a draw is the long double product truncated, also for the draws whose products lie closest to a
// whole number, where a double product may round up to it: the draws around every boundary k * 1e9 / n of small
// counts and of some large ones, and the products that are whole numbers.
TEST(RandomIndex, TruncatesAsTheLongDoubleProductAtEveryBoundary) {
  const auto long_double_index = [](int drawn, int n) {
    const int k = static_cast<int>(static_cast<long double>(drawn * kavr::ran3_scale) * n);
    return k == n ? n - 1 : k;
  };
  long checked = 0;
  const auto around = [&](int n, long long k) {
    const long long boundary = k * 1000000000LL / n;
    for (long long drawn = boundary - 2; drawn <= boundary + 2; ++drawn) {
      if (drawn < 0 || drawn >= kavr::ran3_modulus) continue;
      const int d = static_cast<int>(drawn);
      ASSERT_EQ(kavr::index_of_draw(d, n), long_double_index(d, n)) << "draw " << d << ", n " << n;
      ++checked;
    }
  };
  for (int n = 1; n <= 1200; ++n)
    for (int k = 0; k <= n; ++k) around(n, k);
  for (int n : {4096, 65535, 65536, 1 << 20, 999999999, 1000000000, 1000000001, 2000000000, 2147483647})
    for (long long k = 0; k <= n; k += std::max(1, n / 5000)) around(n, k);
  for (int n : {2, 4, 5, 8, 10, 1000, 1024, 3125}) {
    const int step = 1000000000 / std::gcd(1000000000, n);  // drawn * n is a multiple of 1e9
    for (long long drawn = 0; drawn < kavr::ran3_modulus; drawn += step)
      ASSERT_EQ(kavr::index_of_draw(static_cast<int>(drawn), n), long_double_index(static_cast<int>(drawn), n));
  }
  EXPECT_GT(checked, 3000000);
}

TEST(RandomIndex, LeavesTheCallersCountAloneWhenItSeeds) {
  kavr::ran3_state = kavr::Ran3State{};
  int n = 7;
  const int k = random_index(n);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(kavr::ran3_state.seeded, 1);
  int seed = -7;  // the same table as seeding from 7
  EXPECT_EQ(k, static_cast<int>(ran3(&seed) * 7));
}

TEST(FillRandomInts, DrawsWithReplacementBelowN) {
  seed_with(-42);
  int n = 50;
  const std::vector<long double> draws = next_draws(n);
  std::vector<int> values(n, -1);
  fill_random_ints(values.data(), n);
  EXPECT_EQ(n, 50);
  for (int i = 0; i < n; ++i) EXPECT_EQ(values[i], static_cast<int>(draws[i] * 50)) << i;
}

TEST(MakeTimeSeed, StaysInItsRange) {
  for (int i = 0; i < 20; ++i) {
    const int seed = make_time_seed();
    EXPECT_GE(seed, 0);
    EXPECT_LT(seed, 2000000);
  }
}

// initialize_ran3 writes "randseed.txt" into the working folder: each test
// works in a folder of its own, so tests run in parallel do not share it.
class InitializeRan3 : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.at(""));
  }
  void TearDown() override { std::filesystem::current_path(home_); }

  // Seeds as a run does and returns the line written to the log.
  std::string seed_run() {
    int one = 1;
    initialize_ran3(one);
    EXPECT_EQ(one, 1);
    std::string text = log.text();
    log.clear();
    return text;
  }

  kavr_test::TempFolder folder_;
  std::filesystem::path home_;
  LogCapture log;
};

TEST_F(InitializeRan3, FixedSeedFromTheEnvironmentRestartsTheSameSequence) {
  ScopedEnv fixed("KAVR_SEED", "123456");
  const std::vector<long long> expected = read_reference().at(2).first;  // seed -123456
  const std::string line = "Random number generator initialized with lidum=-123456\n";
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(seed_run(), line);
    EXPECT_EQ(read_file("randseed.txt"), line);
    int one = 1;
    // The seeding call consumed the first draw.
    EXPECT_EQ(as_integer(ran3(&one)), expected[1]);
    EXPECT_EQ(as_integer(ran3(&one)), expected[2]);
  }
}

TEST_F(InitializeRan3, ClockSeedIsLoggedAndWrittenToTheSeedFile) {
  ScopedEnv unset("KAVR_SEED", nullptr);
  const std::string line = seed_run();
  const std::string prefix = "Random number generator initialized with lidum=";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(read_file("randseed.txt"), line);
  const int lidum = std::stoi(line.substr(prefix.size()));
  EXPECT_LE(lidum, 0);
  EXPECT_GT(lidum, -2000000);
  if (lidum < 0) {
    const long double next = next_draws(1)[0];
    int seed = lidum;
    ran3(&seed);
    EXPECT_EQ(next_draws(1)[0], next);
  }
}

TEST_F(InitializeRan3, UnusableEnvironmentSeedIsReportedAndTheClockUsed) {
  const struct {
    const char* value;
    int message;
  } cases[] = {{"abc", 55}, {"12x", 55}, {"", 55}, {"0", 55}, {"-5", 55}, {"161803399", 181}, {"99999999999999999999", 181}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnv bad("KAVR_SEED", c.value);
    const std::string text = seed_run();
    const std::string report = "from function \"initialize_ran3() (KAVR_SEED)\" : ";
    EXPECT_NE(text.find(report), std::string::npos) << text;
    const std::string expected_text = c.message == 55 ? "invalid value assigned to keyword"
                                                      : "given seed is too large, initializing ran3 with random seed ";
    EXPECT_NE(text.find(report + expected_text + "\n"), std::string::npos) << text;
    const std::string prefix = "Random number generator initialized with lidum=";
    const std::size_t at = text.find(prefix);
    ASSERT_NE(at, std::string::npos);
    const int lidum = std::stoi(text.substr(at + prefix.size()));
    EXPECT_LE(lidum, 0);
    EXPECT_GT(lidum, -2000000);
  }
}

TEST_F(InitializeRan3, NegativeArgumentSeedsFromItself) {
  ScopedEnv fixed("KAVR_SEED", "77");
  int seed = -2;
  initialize_ran3(seed);
  EXPECT_EQ(seed, -2);
  EXPECT_EQ(log.text(), "Random number generator initialized with lidum=-2\n");
  int one = 1;
  EXPECT_EQ(as_integer(ran3(&one)), read_reference().at(1).first[1]);
}

TEST(GammaDeviate, SmallIntegerShapeIsMinusLogOfTheProduct) {
  seed_with(-9);
  const std::vector<long double> u = next_draws(4);
  EXPECT_DOUBLE_EQ(gamma_deviate(3.0), -std::log(double(u[0]) * double(u[1]) * double(u[2])));
  // Integer path only: exactly three draws were used.
  EXPECT_EQ(next_draws(1)[0], u[3]);
  EXPECT_EQ(gamma_deviate(0.0), 0.0);
  EXPECT_EQ(gamma_deviate(-1.5), 0.0);
  EXPECT_EQ(gamma_deviate_int(0), 0.0);
  EXPECT_EQ(gamma_deviate_int(-3), 0.0);
}

TEST(GammaDeviate, ZeroDrawIsDrawnAgainInTheProduct) {
  seed_with(-11);
  force_next_draws({0});
  const std::vector<long double> u = next_draws(3);
  ASSERT_EQ(u[0], 0.0L);
  const double value = gamma_deviate_int(2);
  EXPECT_TRUE(std::isfinite(value));
  EXPECT_DOUBLE_EQ(value, -std::log(double(u[1]) * double(u[2])));
}

TEST(GammaDeviate, ZeroAbscissaIsDrawnAgainInTheRejectionMethod) {
  seed_with(-13);
  // h = 2 × 0.5 − 1 = 0 with k > 0 would give y = +inf and accept x = +inf.
  force_next_draws({500000000, 900000000});
  const kavr::Ran3State forced = kavr::ran3_state;
  int one = 1;
  ran3(&one);
  ran3(&one);
  const double after_the_pair = gamma_deviate_int(6);
  kavr::ran3_state = forced;
  const double value = gamma_deviate_int(6);
  EXPECT_TRUE(std::isfinite(value));
  // The pair was dropped and the method went on from the next draws.
  EXPECT_EQ(value, after_the_pair);
}

namespace {

// Checks sample mean and variance against the distribution's mean, variance
// and fourth central moment, within four standard errors:
// SE(mean) = sqrt(var / N), SE(sample variance) ≈ sqrt((mu4 − var²) / N).
void expect_moments(const std::vector<double>& xs, double mean, double var, double mu4) {
  const double n = static_cast<double>(xs.size());
  double sum = 0.0;
  for (double x : xs) sum += x;
  const double m = sum / n;
  double ss = 0.0;
  for (double x : xs) ss += (x - m) * (x - m);
  const double v = ss / (n - 1.0);
  EXPECT_NEAR(m, mean, 4.0 * std::sqrt(var / n));
  EXPECT_NEAR(v, var, 4.0 * std::sqrt((mu4 - var * var) / n));
}

}  // namespace

TEST(Deviates, GammaHasTheRightMeanAndVarianceOnEveryBranch) {
  // Shape a, scale 1: mean a, variance a, fourth central moment 3a(a + 2).
  struct Case {
    const char* branch;
    double shape;
    bool integer_call;
  };
  const Case cases[] = {{"product", 1.0, true},   {"product", 5.0, true},     {"rejection", 6.0, true},
                        {"rejection", 40.0, true}, {"fraction", 0.5, false},   {"fraction", 0.1, false},
                        {"integer + fraction", 2.5, false}, {"rejection + fraction", 7.3, false},
                        {"integer via gamma_deviate", 3.0, false}};
  seed_with(-2024);
  constexpr int draws = 200000;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.branch) + " shape " + std::to_string(c.shape));
    std::vector<double> xs(draws);
    for (double& x : xs) x = c.integer_call ? gamma_deviate_int(static_cast<int>(c.shape)) : gamma_deviate(c.shape);
    const double a = c.shape;
    expect_moments(xs, a, a, 3.0 * a * (a + 2.0));
  }
}

TEST(Deviates, PoissonHasTheRightMeanAndVarianceOnBothBranches) {
  // Mean m: variance m, fourth central moment m(1 + 3m).
  seed_with(-31);
  constexpr int draws = 200000;
  for (float mean : {0.0f, 0.7f, 3.5f, 11.9f, 12.0f, 40.0f, 250.0f}) {
    SCOPED_TRACE("mean " + std::to_string(mean));
    std::vector<double> xs(draws);
    int one = 1;
    for (double& x : xs) x = poisson_deviate(mean, &one);
    expect_moments(xs, mean, mean, mean * (1.0 + 3.0 * mean));
  }
}

TEST(Deviates, PoissonAlternatingMeansKeepNothingStale) {
  seed_with(-37);
  constexpr int draws = 100000;
  const float means[] = {4.0f, 30.0f, 9.0f, 100.0f};
  std::vector<std::vector<double>> xs(4);
  int one = 1;
  for (int i = 0; i < draws; ++i)
    for (int j = 0; j < 4; ++j) xs[j].push_back(poisson_deviate(means[j], &one));
  for (int j = 0; j < 4; ++j) {
    SCOPED_TRACE("mean " + std::to_string(means[j]));
    expect_moments(xs[j], means[j], means[j], means[j] * (1.0 + 3.0 * means[j]));
  }
  int zero_mean_seed = 1;
  EXPECT_EQ(poisson_deviate(0.0f, &zero_mean_seed), 0);
}
