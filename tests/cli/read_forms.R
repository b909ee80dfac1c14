# quenmar-cli's TSV and CSV as R reads them, for every command: one row for
# each line of input or call, a row of NA where a line or call failed, and
# every column but the words numeric.
#
#   Rscript tests/cli/read_forms.R <quenmar-cli>
args <- commandArgs(trailingOnly = TRUE)
cli <- args[1]

# Each command with input whose second line (or call) fails.
runs <- list(
  list(args = "r2z", input = c("0.5", "0", "-.3")),
  list(args = "z2r", input = c("1", "x", "-1")),
  list(args = "test", input = c("0.5 50", "0.3 x", "0.2 100")),
  list(args = c("test", "--rho0", ".2"), input = c("0.5 50", "0.3 3", "0.2 100")),
  list(args = "power", input = c("0.3 50", "", "-0.2 80")),
  list(args = c("n", "--method", "approx"), input = c("0.3", "0", "-.5")),
  list(args = c("ci", "0.5", "50")), list(args = c("ci", "0.5", "3"), failed = TRUE),
  list(args = c("compare", "0.5", "100", "0.3", "120")),
  list(args = c("dependent", "103", "--r12", ".4", "--r13", ".5", "--r23", ".1")),
  list(args = c("dependent", "50", "--r12", ".9", "--r13", ".9", "--r23", "-.5"), failed = TRUE),
  list(args = c("average", "--method", "REML", "0.5:40", "0.6:90", "0.4:25")),
  list(args = c("average", "--random", "0.5:40"), failed = TRUE))
words <- c("alternative", "method", "test")

problems <- character()
check <- function(ok, what) if (!ok) problems <<- c(problems, what)

for (run in runs) {
  for (form in c("tsv", "csv")) {
    label <- paste(c(run$args, form), collapse = " ")
    input <- if (is.null(run$input)) character() else run$input
    out <- suppressWarnings(system2(cli, c(run$args, "--format", form), input = input, stdout = TRUE,
                                    stderr = FALSE))
    data <- if (form == "tsv") read.delim(text = out) else read.csv(text = out)
    rows <- if (is.null(run$input)) 1 else length(run$input)
    check(nrow(data) == rows, sprintf("%s: %d rows, not %d", label, nrow(data), rows))
    failed <- if (is.null(run$input)) isTRUE(run$failed) else c(FALSE, TRUE, FALSE)
    for (i in seq_len(min(rows, nrow(data)))) {
      check(all(is.na(data[i, ])) == failed[i], sprintf("%s: row %d %s", label, i,
                                                        if (failed[i]) "has values" else "is all NA"))
    }
    for (name in setdiff(names(data), words)) {
      # A column of NA alone reads as logical; any value makes it numeric.
      check(is.numeric(data[[name]]) || all(is.na(data[[name]])), sprintf("%s: column %s is not numeric", label, name))
    }
  }
}
if (length(problems) > 0) {
  writeLines(problems)
  quit(status = 1)
}
cat("R read", length(runs) * 2, "outputs as expected\n")
