"""A short tour of quivel."""

import quivel

print(f"quivel {quivel.__version__}")
