// The library of models, lists, requests, caches and kit helpers shared by every edition.
