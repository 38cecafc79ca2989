// Faults injected into whole runs of the program.
