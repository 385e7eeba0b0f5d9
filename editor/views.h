/*******************************************************************************************
 *
 *   views - the changing contents of the panels and the overlays of every frame cycle
 *
 ********************************************************************************************/
#pragma once

#include <cstdint>

void update_tile_grid(std::uint8_t current_tile);
void update_tile(std::int16_t x, std::int16_t y, std::uint8_t current_tile,
                 std::uint8_t current_color);
void update_tile_display(std::uint8_t current_tile, std::uint8_t current_page);
// The whole tile set over the map panel, the current tile's thumbnail outlined.
void update_tile_set(std::uint8_t current_tile);
void show_cursor(std::uint8_t current_tile, std::int16_t x, std::int16_t y);
void hide_cursor(std::uint8_t current_tile, std::int16_t x, std::int16_t y);
void show_color(std::uint8_t current_color);
void hide_color(std::uint8_t current_color);
void show_palette_information(std::uint8_t current_color);
void show_object(std::uint8_t object_carried);
void hide_object();
