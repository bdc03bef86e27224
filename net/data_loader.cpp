#include "net/data_loader.h"

namespace qm {

DataLoader::~DataLoader() = default;

}  // namespace qm
