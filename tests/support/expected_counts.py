"""The counts a full run must find, for the Python tests: read from the C++
tests' header, tests/support/expected_counts.h, so that both have one source."""
import os
import re

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected_counts.h")) as _header:
    # The number of primes in 1..MaxNumber (50000000).
    PRIMES_UP_TO_MAX_NUMBER = int(re.search(r"\bPrimesUpToMaxNumber = (\d+);", _header.read()).group(1))
