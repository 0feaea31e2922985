// The floor of a start in a real window: a program that links SDL alone, opens a window
// of the program's size (1280 by 960), shows one frame with a light band at the top,
// then waits to be ended. Started by bench/startup with the display as its argument.

#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv) {
    if (argc > 1) setenv("DISPLAY", argv[1], 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 3;
    SDL_Window* w =
        SDL_CreateWindow("plancher", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 960, 0);
    SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
    if (!s) return 4;
    SDL_Rect band{0, 0, 1280, 40};
    SDL_FillRect(s, &band, SDL_MapRGB(s->format, 170, 170, 170));
    SDL_UpdateWindowSurface(w);
    SDL_Event e;
    while (SDL_WaitEvent(&e))
        if (e.type == SDL_QUIT) break;
    SDL_Quit();
    return 0;
}
