// placeholder for an area without non-widget sources
