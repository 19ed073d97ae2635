"""quivel: graphs as Apache Arrow tables.

The package presents the names of the `_quivel` extension module.
"""

from _quivel import *  # noqa: F401,F403
from _quivel import __all__, __version__  # noqa: F401
