#pragma once

namespace wb {

// The simulation dialogue's answers; fields not asked keep earlier values.
struct DistributionParameters {
  float distribution_code = 0;
  float alpha = 0;
  float k = 0;
  float lambda = 0;
  float mu = 0;
  float sigma = 0;
  float n = 0;
  double p = 0;  // double in ROVAK, rounded to single in ROVIN
};

// The parameters by name, for the dialogue that sets them.
enum class Parameter { none, alpha, k, lambda, mu, sigma, n, p };

inline void set_parameter(DistributionParameters& d, Parameter parameter, double value) {
  switch (parameter) {
    case Parameter::none:
      return;
    case Parameter::alpha:
      d.alpha = static_cast<float>(value);
      return;
    case Parameter::k:
      d.k = static_cast<float>(value);
      return;
    case Parameter::lambda:
      d.lambda = static_cast<float>(value);
      return;
    case Parameter::mu:
      d.mu = static_cast<float>(value);
      return;
    case Parameter::sigma:
      d.sigma = static_cast<float>(value);
      return;
    case Parameter::n:
      d.n = static_cast<float>(value);
      return;
    case Parameter::p:
      d.p = value;
      return;
  }
}

}  // namespace wb
