// Ports arrive with the player work.
