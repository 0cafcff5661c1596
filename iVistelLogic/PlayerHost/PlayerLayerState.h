// Whether the player layer is playing a movie: the application module skips
// its domain probe then, and the return to the foreground runs only the
// region check. False until the player layer says otherwise; any thread.
#pragma once

bool isPlayerLayerPlaying();
void setPlayerLayerPlaying(bool playing);
