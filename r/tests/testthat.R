library(testthat)
library(kestravane)

test_check("kestravane")
