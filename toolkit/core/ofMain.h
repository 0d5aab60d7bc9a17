// Everything of the toolkit core in one include.
#pragma once
#include "ofAppRunner.h"
#include "ofBaseApp.h"
#include "ofConstants.h"
#include "ofEvents.h"
#include "ofFileUtils.h"
#include "ofGraphics.h"
#include "ofImage.h"
#include "ofLog.h"
#include "ofThread.h"
#include "ofTrueTypeFont.h"
#include "ofTypes.h"
#include "ofUtils.h"
