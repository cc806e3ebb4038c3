# A Quenzal set of ape's woodmouse written the way R users write one (the
# labels with cat, then the lower triangle with its diagonal, one row a line),
# with ade4's AMOVA of it: 15 haplotypes h1..h15 (the sequences in their
# order), 4 samples in 2 groups. Writes the set into woodmouse/ beside this
# script and ade4's fixation indices into woodmouse/ade4.txt, which the tests
# compare with the AMOVA of the project the converter makes of the set. Run
# once by hand from this folder (r-cran-ape, r-cran-ade4); CI never runs R.
suppressMessages({
  library(ape)
  library(ade4)
})
data(woodmouse)
d <- as.matrix(dist.dna(woodmouse, model = "N", pairwise.deletion = TRUE))
labels <- paste0("h", seq_len(nrow(d)))
dimnames(d) <- list(labels, labels)

out <- "woodmouse"
dir.create(out, showWarnings = FALSE)
dis <- file.path(out, "wm.dis")
cat(labels, "\n", file = dis)
for (i in seq_len(nrow(d))) cat(d[i, 1:i], "\n", file = dis, append = TRUE)

counts <- list(A = c(h1 = 3, h2 = 1, h3 = 2, h4 = 1), B = c(h5 = 2, h6 = 2, h7 = 1, h8 = 1),
               C = c(h9 = 1, h10 = 3, h11 = 2, h12 = 1), D = c(h13 = 2, h14 = 1, h15 = 3))
for (p in names(counts)) {
  f <- file.path(out, paste0("wm", p, ".pop"))
  cat(sum(counts[[p]]), p, "\n", file = f)
  for (h in names(counts[[p]])) cat(h, counts[[p]][[h]], "\n", file = f, append = TRUE)
}
writeLines(c("2 Woodmouse in two regions", "A B", "C D"), file.path(out, "wm.grp"))

samples <- sapply(counts, function(k) { x <- setNames(rep(0, length(labels)), labels); x[names(k)] <- k; x })
samples <- as.data.frame(samples)
# Our distances are squared distances (numbers of differences); ade4 squares
# what it is given, so it gets their square roots.
a <- amova(samples, as.dist(sqrt(d)), data.frame(group = factor(c(1, 1, 2, 2))))
phi <- a$statphi$Phi
writeLines(sprintf("%s %.15g", c("FST", "FSC", "FCT"), phi), file.path(out, "ade4.txt"))
