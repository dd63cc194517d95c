// Replaced by the first mesh source file.
