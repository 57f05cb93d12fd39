#include "LiveUI/MVLiveEnterCollectionView.h"
