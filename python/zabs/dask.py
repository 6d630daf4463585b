"""Many files into one dask DataFrame (filled in below)."""
