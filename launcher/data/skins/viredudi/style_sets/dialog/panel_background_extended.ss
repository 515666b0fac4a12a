name
	PANEL_BACKGROUND_EXTENDED
image_filename
	
image_path
	$HERE
