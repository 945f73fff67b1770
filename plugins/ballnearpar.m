% ballnearpar
