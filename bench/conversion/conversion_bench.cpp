// Number reading and writing against the C library, and one whole Calculate.
// The C library calls are the reference only; the process stays in the "C"
// locale (nothing here calls setlocale).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_rules.h"
#include "conversion/entry_form.h"
#include "tests/conversion/recording_port.h"

namespace {

using namespace conversion;

// What the fields hold: typed values and the texts Calculate writes.
const std::vector<std::string> Texts = {"0.5",      ".5",      "-0.3", "0.99",      "+0.549306",
                                        "+.500000", "6.10303", "-1",   "0.9999991", "+.999990"};

struct Written {
  double value;
  std::string_view mask;
};

// Results of the transformations as Calculate formats them.
const std::vector<Written> Values = {{0.5493061443, ZMask},  {-0.3095196042, ZMask}, {2.6466524124, ZMask},
                                     {-1.0986122887, ZMask}, {9.5569139572, ZMask},  {0.4621171573, RMask},
                                     {0.7615941560, RMask},  {0.4999998917, RMask},  {0.9999899999, RMask},
                                     {-0.9999899999, RMask}};

void BM_Val(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : Texts) benchmark::DoNotOptimize(Val(text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Texts.size()));
}
BENCHMARK(BM_Val);

void BM_Strtod(benchmark::State& state) {
  for (auto _ : state) {
    for (const std::string& text : Texts) benchmark::DoNotOptimize(std::strtod(text.c_str(), nullptr));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Texts.size()));
}
BENCHMARK(BM_Strtod);

void BM_Format(benchmark::State& state) {
  for (auto _ : state) {
    for (const Written& written : Values) benchmark::DoNotOptimize(Format(written.value, written.mask));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Values.size()));
}
BENCHMARK(BM_Format);

// Values Format cannot finish on its fast path: exact ties at the seventh
// decimal and magnitudes from 2^32 up, written by exact integer arithmetic.
const std::vector<Written> ExactPathValues = {{0.0078125, ZMask},     {-0.5078125, RMask},   {3.0078125, ZMask},
                                              {12345678.5078125, ZMask}, {4294967296.25, ZMask}, {1e15, ZMask},
                                              {-0.0234375, ZMask},    {0.9921875, RMask},    {123456789012.5, ZMask},
                                              {6.0078125, ZMask}};

void BM_FormatExactPath(benchmark::State& state) {
  for (auto _ : state) {
    for (const Written& written : ExactPathValues) benchmark::DoNotOptimize(Format(written.value, written.mask));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ExactPathValues.size()));
}
BENCHMARK(BM_FormatExactPath);

// The same values through snprintf("%.6f") into a std::string, as Format returns one.
void BM_Snprintf(benchmark::State& state) {
  for (auto _ : state) {
    for (const Written& written : Values) {
      char buffer[32];
      const int length = std::snprintf(buffer, sizeof buffer, "%.6f", written.value);
      benchmark::DoNotOptimize(std::string(buffer, static_cast<std::size_t>(length)));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(Values.size()));
}
BENCHMARK(BM_Snprintf);

// One press of Calculate on the model form: r typed (converts there and back),
// z typed (converts once), and an out-of-range r (message).
void BM_Calculate(benchmark::State& state) {
  struct Fields {
    const char* r;
    const char* z;
  };
  const std::vector<Fields> presses = {{"0.5", ""}, {"", "-1"}, {"1.5", ""}};
  conversion::testing::RecordingPort port;
  EntryForm form(port);
  for (auto _ : state) {
    for (const Fields& fields : presses) {
      port.rText = fields.r;
      port.zText = fields.z;
      port.log.clear();
      form.CalcBtn_Action();
      benchmark::DoNotOptimize(port.rText.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(presses.size()));
}
BENCHMARK(BM_Calculate);

}  // namespace
