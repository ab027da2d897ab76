// A build without the route map's drawing: route files name no pictures.
#include "gtfs/route_pictures.h"

const bool routePicturesDrawn = false;

std::vector<RoutePicture> routePictures(const LineRoute&, size_t) {
    return {};
}
