#pragma once

// Distributions that transform one or two uniforms directly:
//   1 uniform             U1                                    1 uniform
//   2 Cauchy              tan((U1 - 0.5) pi)                    1 uniform
//   4 exponential         -ln(U1) / lambda                      1 uniform
//   5 double exponential  [sgn(U1 - 0.5)] (-ln U2) / lambda     2 uniforms, U1 then U2
//   6 logistic            ln(U1 / (1 - U1))                     1 uniform
//   7 Weibull             (-ln(U1) / lambda)^(1 / alpha)        1 uniform
// ROVIN takes 1 - U in the logarithms of 4, 5 and 7 (never 0 there, since
// its uniforms can be 0 but not 1) and forms the Cauchy angle from atan(1).
// Each function returns X(i) before its store to single precision.

#include "simulation/extended_math.h"

namespace wb::sim {

template <class G>
inline Extended uniform_value(G& g) {
  return draw(g);
}

template <class G>
inline Extended cauchy_rovak(G& g, const FormulaConstants& c) {
  return std::tan((draw(g) - 0.5L) * c.pi);
}
template <class G>
inline Extended cauchy_rovin(G& g, const FormulaConstants& c) {
  return std::tan(c.quarter_pi * (draw(g) - 0.5L) * 4.0L);
}

template <class G>
inline Extended exponential_rovak(G& g, Extended lambda) {
  return -std::log(draw(g)) / lambda;
}
template <class G>
inline Extended exponential_rovin(G& g, Extended lambda) {
  return -std::log(1.0L - draw(g)) / lambda;
}

template <class G>
inline Extended double_exponential_rovak(G& g, Extended lambda) {
  const Extended sign = store_single(sign_of(draw(g) - 0.5L));  // [sgn(U1 - 0.5)]
  return sign * -std::log(draw(g)) / lambda;
}
template <class G>
inline Extended double_exponential_rovin(G& g, Extended lambda) {
  const Extended sign = sign_of(draw(g) - 0.5L);
  return sign * -std::log(1.0L - draw(g)) / lambda;
}

template <class G>
inline Extended logistic_value(G& g) {
  const Extended u = draw(g);
  return std::log(u / (1.0L - u));
}

template <class G>
inline Extended weibull_rovak(G& g, Extended lambda, Extended alpha) {
  return std::pow(-std::log(draw(g)) / lambda, 1.0L / alpha);
}
template <class G>
inline Extended weibull_rovin(G& g, Extended lambda, Extended alpha) {
  return std::pow(-std::log(1.0L - draw(g)) / lambda, 1.0L / alpha);
}

}  // namespace wb::sim
