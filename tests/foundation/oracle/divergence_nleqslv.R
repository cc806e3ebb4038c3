# Reference solutions of the divergence model of divergence_model_test.cpp from
# nleqslv, computed once and pasted into the test (not run by CI).
# Run: Rscript divergence_nleqslv.R
# Unknowns theta0, k, tau; statistics the mean differences within the first and
# the second sample and between them.
suppressMessages(library(nleqslv))

model <- function(x, o) {
  theta0 <- x[1]; k <- x[2]; tau <- x[3]
  c(theta0 * (k + (1 - k) * exp(-tau / (k * theta0))) - o[1],
    theta0 * ((1 - k) + k * exp(-tau / ((1 - k) * theta0))) - o[2],
    theta0 + tau - o[3])
}

cases <- list(c(2.0, 3.0, 4.5), c(1.2, 0.8, 2.0), c(4.0, 4.0, 5.0), c(0.35, 1.1, 1.6), c(7.5, 2.5, 9.0))
for (o in cases) {
  start <- c((o[1] + o[2]) / 2, o[1] / (o[1] + o[2]), o[3] - (o[1] + o[2]) / 2)
  s <- nleqslv(start, model, o = o, method = "Broyden", global = "dbldog",
               control = list(xtol = 1e-15, ftol = 1e-15, maxit = 1000))
  cat(sprintf("{%.17g, %.17g, %.17g, %.17g, %.17g, %.17g},  // termcd %d, max |f| %.3g\n",
              o[1], o[2], o[3], s$x[1], s$x[2], s$x[3], s$termcd, max(abs(s$fvec))))
}
