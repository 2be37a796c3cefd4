/*
 * Holds the text of the cave as one constant table, a row for each location with room for five
 * lines, and gives it out as views without copying any of it. A caller walks the rows from
 * Locations, picks one by its number and passes it to DescriptionLines, which cuts off the unused
 * slots at the end so that only real text is looped over. Nothing here changes after compilation,
 * so the two functions share no mutable state and may be called in any order. The check below the
 * table counts rows only; that the numbers run from 1 to 29 in order is kept by hand.
 */
#include "cave/locations.h"

#include <algorithm>
#include <iterator>

namespace hollowmerle {
namespace {

// Each line fits one 80-column row; lengths are fixed by the screen layout.
// clang-format off
constexpr Location locations[] = {
    {.number = 1, .name = "Cave Mouth", .lines = {
        "You pause at the mouth of the forgotten cave to gather yourself for a",
        "moment. Moss, rock and the smell of wet earth make you feel close to",
        "nature, and with a breath you set out like an explorer.",
    }},
    {.number = 2, .name = "Lofty Hall", .lines = {
        "Moving on, you find the walls towering high above you, lost in the gloom.",
        "The hall feels like the ruin of some vanished realm, filled only with",
        "the cold air.",
    }},
    {.number = 3, .name = "Long Corridor", .lines = {
        "A long corridor leads you further in. Its smooth, rippled walls look as",
        "if shaped by numberless ages of time.",
    }},
    {.number = 4, .name = "Echo Passage", .lines = {
        "Thin ice has formed on the walls here, glinting faintly in your lamplight.",
        "A chilly draught slips past you, and each footstep you take rings out",
        "ahead, returning in long echoes that fade slowly away into the silent",
        "darkness.",
    }},
    {.number = 5, .name = "Colour Gallery", .lines = {
        "The rock walls here are richly coloured in bands of rust, ochre and grey, and",
        "the air grows steadily cooler every few hundred metres. You muse that this",
        "would be a fine shelter from any disaster on the surface, though you",
        "doubt you would want to settle.",
    }},
    {.number = 6, .name = "Dread Pit", .lines = {
        "Going on into this dark pit stirs both thrill and dread in you. As",
        "you descend, the thrill fades a little, while the dread slowly grows",
        "heavier, a cold knot inside your chest.",
    }},
    {.number = 7, .name = "Creeping Ice", .lines = {
        "Ice creeps up the rock walls around you as the temperature falls by about",
        "five degrees. It spreads over the stone like an infection, pale, silent,",
        "and patient, claiming every crack it can reach.",
    }},
    {.number = 8, .name = "Carved Wall", .lines = {
        "You see that someone has carved words into the wall, the letters deep",
        "and uneven. They say: -I came in blind and left here seeing-.",
    }},
    {.number = 9, .name = "Divide Approach", .lines = {
        "Far ahead, you can already see the path splitting in two.",
    }},
    {.number = 10, .name = "Divide", .lines = {
        "You reach the fork where the path divides before you. Which way to go",
        "is a question no one but you could answer.",
    }},
    {.number = 11, .name = "Plank Path", .lines = {
        "On this branch the floor is part rock and part wooden boards set down",
        "long ago by unknown hands. The planks creak loudly under your feet,",
        "and the sound carries far along the passage ahead of you.",
    }},
    {.number = 12, .name = "Signpost", .lines = {
        "The planks peter out, and you come to a sign carved in weathered wood.",
        "An arrow points ahead over the words -Paleo Pot 200 metres-.",
    }},
    {.number = 13, .name = "Paleo Pot", .lines = {
        "You reach Paleo Pot, a deep round pot hollowed from the rock by nature",
        "alone. Its walls are as smooth as glass, and you feel fortunate to see this.",
    }},
    {.number = 14, .name = "Waterfall Room", .lines = {
        "The branch ends at an old wooden railing that protects you from a drop into",
        "the gloom. A small waterfall tumbles through the room from somewhere high",
        "above, filling the air with spray and its roar, and the water escapes",
        "through a single opening, roughly the size of a car, in this otherwise",
        "frozen ground.",
    }},
    {.number = 15, .name = "Narrows", .lines = {
        "Slowly the passage starts to narrow around you as you press on.",
    }},
    {.number = 16, .name = "Tight Squeeze", .lines = {
        "The passage keeps on narrowing as you go deeper.",
    }},
    {.number = 17, .name = "Sideways Squeeze", .lines = {
        "The walls press in so close that you must slide sideways, but you keep going.",
    }},
    {.number = 18, .name = "Squeeze End", .lines = {
        "Just when going on has become hard, the passage widens again, and you",
        "can stand up and breathe freely once more.",
    }},
    {.number = 19, .name = "Silent Chamber", .lines = {
        "It is eerily quiet here, and the air you breathe smells of death.",
    }},
    {.number = 20, .name = "Open Room", .lines = {
        "You enter a wide chamber where the path suddenly breaks off at a ledge.",
        "Far below, a human body lies half buried in snow, still and forsaken. You",
        "pause for a long moment in quiet respect, with your head bowed low, before",
        "you walk onward.",
    }},
    {.number = 21, .name = "Windy Cavern", .lines = {
        "You hear the wind whistling and echoing all around you.",
    }},
    {.number = 22, .name = "Cardboard Note", .lines = {
        "By now you think you must be the first to get this deep, until a scrap of",
        "damp cardboard turns up at your feet, with writing scrawled across it.",
        "In shaky pencil it reads: -Tobin was here 09/11/1987-.",
    }},
    {.number = 23, .name = "Weary Stretch", .lines = {
        "Your legs ache and you start to wonder how long the way out still is.",
        "Surely daylight is not far.",
    }},
    {.number = 24, .name = "Creek", .lines = {
        "A little stream crosses the floor, loud and far-echoing as it races over",
        "the wet stones. You kneel beside it and touch the icy water, and at once",
        "a shiver runs through you, leaving you refreshed.",
    }},
    {.number = 25, .name = "First Light", .lines = {
        "After a sharp turn, you glimpse a weak gleam of daylight through the dark, the",
        "first sign of the world that waits.",
    }},
    {.number = 26, .name = "Gusty Passage", .lines = {
        "You must be close to the exit now, and a breath of wind touches your face,",
        "fresh and welcome.",
    }},
    {.number = 27, .name = "Thaw", .lines = {
        "The passage widens steadily as you walk, and the ice on the walls starts",
        "to give way to bare rock, shining and wet.",
    }},
    {.number = 28, .name = "Puddle", .lines = {
        "Heading toward the daylight, you step in a puddle with a splash, and you feel",
        "that the underground world now lies truly behind you.",
    }},
    {.number = 29, .name = "Forest Mouth", .lines = {
        "You stand in the mouth of the cave and look out upon a pine forest which",
        "stretches away before you, dark green and silent, seeming to go on without",
        "end.",
    }},
};
// clang-format on
static_assert(std::size(locations) == 29);

}  // namespace

// The span refers to the table itself, which has static storage, so it and the text it leads to
// stay valid for the whole run. Location 14 sits at index 13, but DescribeLocation doesn't count
// on the position: it compares each row's number. Its loop also goes on after a match, so the
// numbers must stay unique, or the descriptions of both rows would be printed one after the other.
std::span<const Location> Locations() { return locations; }

// The result points into the lines of the location passed in, so it's valid only as long as that
// object lives. Rows from Locations last for the whole run, but a temporary Location, or a local
// copy that goes out of scope, would leave the span dangling.
std::span<const std::string_view> DescriptionLines(const Location& location) {
  // Slots that a row doesn't fill are empty views, and views compare by their characters, so the
  // search stops at the first unused slot. Location 9 has one line and stops at index 1; location
  // 14 fills all five slots, so the search returns the end and nothing is cut. Text placed after
  // an empty slot would be lost, which is why a blank row can't be stored as an empty line in the
  // middle of a description.
  const auto used = std::find(location.lines.begin(), location.lines.end(), std::string_view{});
  // The second iterator is one past the last line kept, so the length is the distance between the
  // two: 4 for location 4. Were the first slot empty, both would be equal and the span empty, and
  // a caller's loop would print nothing.
  return {location.lines.begin(), used};
}

}  // namespace hollowmerle
