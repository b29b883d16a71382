#pragma once

// The distributions of the simulation source, one row per code: the
// distribution menu, the parameters the dialogue sets and the generator of
// each edition are all drawn from these rows. Adding a distribution is one
// row here and its generators in the file of its family, which says what
// each computes and how many uniforms a value takes.
//
// A generator gives X(i) from the uniform source g, the sampling's
// constants and the position i; an edition's formula family (RovakFormulas
// or RovinFormulas) picks which of a row's two generators runs, once per
// sampling.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include "machine/memory_bound.h"
#include "records/catalogue_rows.h"
#include "records/distribution_parameters.h"
#include "records/rounding.h"
#include "simulation/count_distributions.h"
#include "simulation/direct_transforms.h"
#include "simulation/fast_gaussian.h"
#include "simulation/normal_family.h"
#include "simulation/sample_request.h"
#include "simulation/sum_distributions.h"

namespace wb {

// A parameter the simulation dialogue sets for a distribution: asked with
// the prompt, or without one set to a fixed value. p is read in the
// edition's precision, every other parameter in single precision.
struct ParameterStep {
  Parameter parameter = Parameter::none;
  std::string_view prompt{};
  bool question_mark = true;
  float fixed = 0;
};

// How many uniforms one value takes: `count` for every value, or for every
// term of alpha (gamma's floor(alpha)) or of n (chi-squared's and the
// binomial's floor(n)), or as many as the values drawn ask for (geometric,
// Poisson). A sample whose count is known can be drawn on another thread
// from a copy of the generator, the generator itself moving on over it.
struct UniformsPerValue {
  enum class Per : std::uint8_t { value, alpha_term, n_term, drawn };
  Per per = Per::value;
  std::uint8_t count = 1;
};
constexpr UniformsPerValue uniforms(std::uint8_t count,
                                    UniformsPerValue::Per per = UniformsPerValue::Per::value) {
  return {per, count};
}
inline constexpr UniformsPerValue kAsDrawn{UniformsPerValue::Per::drawn, 0};

// What the menu and the dialogue know of a distribution, and the uniforms
// its values take.
struct DistributionEntry {
  int code;
  std::string_view menu_text;
  std::array<ParameterStep, 2> parameters;
  UniformsPerValue uniforms;
};

namespace sim {

// The constants every generator of a sampling reads, worked out once.
struct Sampling {
  FormulaConstants c;
  FastGaussianConstants gaussian;
  Extended alpha, k, lambda, p;
  std::int64_t alpha_terms;  // floor(alpha): gamma's terms
  std::int64_t n_terms;      // floor(n): chi-squared's terms, binomial's trials
  PoissonPlan poisson;
};

inline Sampling sampling_for(const SampleRequest& request) {
  const DistributionParameters& d = request.parameters;
  const FormulaConstants c = make_formula_constants(request.pi);
  return {c,
          make_fast_gaussian_constants(c, d.mu, d.sigma),
          d.alpha,
          d.k,
          d.lambda,
          static_cast<Extended>(d.p),
          loop_turns(d.alpha),
          loop_turns(d.n),
          plan_poisson(d.lambda)};
}

// A row's generators, ROVAK's and ROVIN's.
template <class Rovak, class Rovin>
struct EditionGenerators {
  Rovak rovak;
  Rovin rovin;
};

template <class Generators>
struct DistributionRow : DistributionEntry {
  Generators generators;
};

template <class Rovak, class Rovin>
constexpr auto row(int code, std::string_view menu_text, std::array<ParameterStep, 2> parameters,
                   UniformsPerValue uniforms, Rovak rovak, Rovin rovin) {
  return DistributionRow<EditionGenerators<Rovak, Rovin>>{{code, menu_text, parameters, uniforms},
                                                          {rovak, rovin}};
}
// A distribution whose generator is the same in both editions.
template <class Generator>
constexpr auto row(int code, std::string_view menu_text, std::array<ParameterStep, 2> parameters,
                   UniformsPerValue uniforms, Generator both) {
  return row(code, menu_text, parameters, uniforms, both, both);
}

// The formula families, as the policy that picks a row's generator.
struct RovakFormulas {
  template <class Row>
  static constexpr const auto& generator(const Row& row) {
    return row.generators.rovak;
  }
};
struct RovinFormulas {
  template <class Row>
  static constexpr const auto& generator(const Row& row) {
    return row.generators.rovin;
  }
};

constexpr ParameterStep asked(Parameter parameter, std::string_view prompt,
                              bool question_mark = true) {
  return {parameter, prompt, question_mark};
}
constexpr ParameterStep fixed(Parameter parameter, float value) {
  return {parameter, {}, true, value};
}

inline constexpr std::string_view kLambda = "value of lambda= ";
inline constexpr std::string_view kAlpha = "value of alpha= ";
inline constexpr std::string_view kK = "value of k= (3 or 10 is ok) ";
inline constexpr std::string_view kP = "value of p= ";

inline constexpr auto kDistributionCatalogue = [] {
  using P = Parameter;
  using Per = UniformsPerValue::Per;
  using S = Sampling;
  using I = std::int64_t;
  // Codes 3 and 11 draw alike, from mu and sigma: the guarded
  // double-precision path, the same floats as gaussian_rovak/rovin.
  constexpr auto gaussian_rovak = [](auto& g, const S& s, I) {
    return fast_gaussian_rovak(g, s.c, s.gaussian);
  };
  constexpr auto gaussian_rovin = [](auto& g, const S& s, I) {
    return fast_gaussian_rovin(g, s.c, s.gaussian);
  };
  // clang-format off
  return std::tuple{
      row(1, "1  uniform", {}, uniforms(1),
          [](auto& g, const S&, I) { return uniform_value(g); }),
      row(2, "2  Cauchy", {}, uniforms(1),
          [](auto& g, const S& s, I) { return cauchy_rovak(g, s.c); },
          [](auto& g, const S& s, I) { return cauchy_rovin(g, s.c); }),
      row(3, "3  Gaussian(0,1)", {fixed(P::mu, 0), fixed(P::sigma, 1)}, uniforms(2),
          gaussian_rovak, gaussian_rovin),
      row(4, "4  exponential", {asked(P::lambda, kLambda)}, uniforms(1),
          [](auto& g, const S& s, I) { return exponential_rovak(g, s.lambda); },
          [](auto& g, const S& s, I) { return exponential_rovin(g, s.lambda); }),
      row(5, "5  double exponential", {asked(P::lambda, kLambda)}, uniforms(2),
          [](auto& g, const S& s, I) { return double_exponential_rovak(g, s.lambda); },
          [](auto& g, const S& s, I) { return double_exponential_rovin(g, s.lambda); }),
      row(6, "6  logistic", {}, uniforms(1),
          [](auto& g, const S&, I) { return logistic_value(g); }),
      row(7, "7  Weibull", {asked(P::lambda, kLambda), asked(P::alpha, kAlpha)},
          uniforms(1),
          [](auto& g, const S& s, I) { return weibull_rovak(g, s.lambda, s.alpha); },
          [](auto& g, const S& s, I) { return weibull_rovin(g, s.lambda, s.alpha); }),
      row(8, "8  slash", {}, uniforms(3),
          [](auto& g, const S& s, I) { return slash_rovak(g, s.c); },
          [](auto& g, const S& s, I) { return slash_rovin(g, s.c); }),
      row(9, "9  CN(a,k)",
          {asked(P::alpha, "value of alpha= (.05 or .1 or .2 is ok) "), asked(P::k, kK)},
          uniforms(3),
          [](auto& g, const S& s, I) { return contaminated_rovak(g, s.c, s.alpha, s.k); },
          [](auto& g, const S& s, I) { return contaminated_rovin(g, s.c, s.alpha, s.k); }),
      row(10, "10 one-wider", {asked(P::k, kK)}, uniforms(2),
          [](auto& g, const S& s, I i) { return one_wider_rovak(g, s.c, s.k, i); },
          [](auto& g, const S& s, I i) { return one_wider_rovin(g, s.c, s.k, i); }),
      row(11, "11 Gaussian(mu,sigma^2)", {asked(P::mu, "mu= "), asked(P::sigma, "sigma= ")},
          uniforms(2),
          gaussian_rovak, gaussian_rovin),
      row(12, "12 gamma ", {asked(P::lambda, kLambda), asked(P::alpha, kAlpha)},
          uniforms(1, Per::alpha_term),
          [](auto& g, const S& s, I) { return gamma_rovak(g, s.alpha_terms, s.lambda); },
          [](auto& g, const S& s, I) { return gamma_rovin(g, s.alpha_terms, s.lambda); }),
      row(13, "13 chi-squared ", {asked(P::n, "value of n= ")}, uniforms(2, Per::n_term),
          [](auto& g, const S& s, I) { return chi_squared_rovak(g, s.n_terms, s.c); },
          [](auto& g, const S& s, I) { return chi_squared_rovin(g, s.n_terms, s.c); }),
      row(14, "14 Bernoulli ", {asked(P::p, kP, false)}, uniforms(1),
          [](auto& g, const S& s, I) { return bernoulli_value(g, s.p); }),
      row(15, "15 geometric ", {asked(P::p, kP, false)}, kAsDrawn,
          [](auto& g, const S& s, I) { return geometric_value(g, s.p); }),
      row(16, "16 binomial ", {asked(P::p, kP, false), asked(P::n, "value of N= ", false)},
          uniforms(1, Per::n_term),
          [](auto& g, const S& s, I) { return binomial_value(g, s.n_terms, s.p); }),
      row(17, "17 Poisson", {asked(P::lambda, kLambda)}, kAsDrawn,
          [](auto& g, const S& s, I) { return poisson_value(g, s.poisson); }),
  };
  // clang-format on
}();

inline constexpr std::size_t kDistributions = std::tuple_size_v<decltype(kDistributionCatalogue)>;

}  // namespace sim

// The rows as the menu and the dialogue see them, in code order 1, 2, ...
inline constexpr std::array<DistributionEntry, sim::kDistributions> kDistributionEntries =
    std::apply(
        [](const auto&... rows) {
          return std::array<DistributionEntry, sizeof...(rows)>{DistributionEntry(rows)...};
        },
        sim::kDistributionCatalogue);

static_assert(numbered_from_one(kDistributionEntries));

namespace sim {

// The uniforms a sample of `values` values takes, when it is known before
// they are drawn and fits in 64 bits.
inline std::optional<std::uint64_t> uniforms_per_sample(const DistributionEntry& entry,
                                                        const Sampling& sampling,
                                                        std::int64_t values) {
  std::uint64_t per_value = entry.uniforms.count;
  switch (entry.uniforms.per) {
    case UniformsPerValue::Per::value:
      break;
    case UniformsPerValue::Per::alpha_term:
      per_value = saturating_product(per_value, static_cast<std::uint64_t>(sampling.alpha_terms));
      break;
    case UniformsPerValue::Per::n_term:
      per_value = saturating_product(per_value, static_cast<std::uint64_t>(sampling.n_terms));
      break;
    case UniformsPerValue::Per::drawn:
      return std::nullopt;
  }
  const std::uint64_t total = saturating_product(per_value, static_cast<std::uint64_t>(values));
  if (total == UINT64_MAX) return std::nullopt;
  return total;
}

}  // namespace sim

// Whether a rounded code has a distribution.
constexpr bool has_distribution(int code) {
  return entry_of(kDistributionEntries, code) != nullptr;
}

}  // namespace wb
