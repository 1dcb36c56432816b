// Placeholder until the ports land.
