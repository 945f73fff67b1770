% ballgrow
