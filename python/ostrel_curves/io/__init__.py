"""What the command shows and writes: tables, CSV and JSON of curves,
histories, risk and trades; plots; files written whole or not at all."""
